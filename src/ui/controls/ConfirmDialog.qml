import QtQuick
import Mnemara.Ui
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// A Material 3 basic dialog asking to confirm one action: headline, supporting text and two
// buttons. Confirming closes it with accept(); Cancel, Escape or a click outside reject it.
M3Dialog {
    id: dialog

    property string message
    property string cancelText
    property string confirmText
    // "text" for ordinary confirmations, "tonal" for the emphasised ones.
    property string confirmVariant: "text"
    property bool danger: false
    // The names the buttons are found by in tests and screenshots.
    property string buttonName: objectName
    // Set by the first button pressed: a second click while the dialog closes does nothing.
    property bool answered: false

    contentItem: Label {
        objectName: dialog.buttonName + "Message"
        text: dialog.message
        wrapMode: Text.Wrap
        font.pixelSize: App.theme.fonts.bodyMedium.size
        color: dialog.colors.onSurfaceVariant
    }
    footer: RowLayout {
        spacing: 8
        Item { Layout.fillWidth: true }
        M3Button {
            objectName: dialog.buttonName + "Cancel"
            variant: "text"
            text: dialog.cancelText
            // The safe choice holds the focus when the dialog opens.
            focus: true
            enabled: !dialog.answered
            Layout.bottomMargin: 24
            onClicked: {
                dialog.answered = true
                dialog.reject()
            }
        }
        M3Button {
            objectName: dialog.buttonName + "Confirm"
            variant: dialog.confirmVariant
            danger: dialog.danger
            text: dialog.confirmText
            enabled: !dialog.answered
            Layout.rightMargin: 24
            Layout.bottomMargin: 24
            onClicked: {
                dialog.answered = true
                dialog.accept()
            }
        }
    }

    onAboutToShow: answered = false
}
