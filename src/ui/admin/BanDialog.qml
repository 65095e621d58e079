import QtQuick
import Mnemara.Ui
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Mnemara.L10n
import Mnemara.Theme

// Asks for the reason of a ban (at most 500 characters, may stay empty). Ban closes the
// dialog with accept(); `reason` is then the text typed, trimmed. Afterwards the focus is
// back where it was.
Dialog {
    id: dialog

    readonly property string reason: field.text.trim()
    readonly property catalogueTexts texts: App.l10n.strings
    readonly property themePalette colors: App.theme.palette
    // Set by the first answer: a second click or Enter while the dialog closes does nothing.
    property bool answered: false

    function answer(ban) {
        if (answered)
            return
        answered = true
        if (ban)
            accept()
        else
            reject()
    }

    anchors.centerIn: parent
    modal: true
    Overlay.modal: Rectangle { color: App.theme.palette.modalScrim }
    padding: 24
    topPadding: 0
    width: Math.min(560, Math.max(280, (parent ? parent.width : 560) - 48))
    title: texts.ban

    // Opens with an empty reason, the field focused.
    function ask() {
        field.text = ""
        open()
        field.input.forceActiveFocus()
    }

    background: Rectangle {
        radius: 28
        color: dialog.colors.surfaceContainerHigh
    }
    header: Label {
        text: dialog.title
        padding: 24
        bottomPadding: 16
        font.pixelSize: App.theme.fonts.headlineSmall.size
        color: dialog.colors.onSurface
        Accessible.role: Accessible.Heading
    }
    OutlinedField {
        id: field
        objectName: "banReasonField"
        label: dialog.texts.banReason
        maximumLength: 500
        counter: true
        width: parent.width
        onSubmitted: dialog.answer(true)
    }
    footer: RowLayout {
        spacing: 8
        Item { Layout.fillWidth: true }
        M3Button {
            objectName: "banCancel"
            variant: "text"
            text: dialog.texts.cancel
            enabled: !dialog.answered
            Layout.bottomMargin: 24
            onClicked: dialog.answer(false)
        }
        M3Button {
            objectName: "banConfirm"
            variant: "tonal"
            text: dialog.texts.ban
            enabled: !dialog.answered
            Layout.rightMargin: 24
            Layout.bottomMargin: 24
            onClicked: dialog.answer(true)
        }
    }

    onAboutToShow: {
        answered = false
        focusReturn.remember(parent)
    }
    onClosed: focusReturn.restore()
    FocusReturn { id: focusReturn }
}
