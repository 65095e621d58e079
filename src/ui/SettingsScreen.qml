import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Mnemara.Ui
import Mnemara.L10n
import Mnemara.Theme

// Settings (first slice): the account and signing out. Appearance, language and algorithm
// come with the full settings screen.
Item {
    id: screen
    readonly property catalogueTexts texts: App.l10n.strings
    readonly property themePalette colors: App.theme.palette

    Connections {
        target: App
        function onSignOutNeedsConfirmation(count) {
            confirm.count = count
            confirm.open()
        }
    }

    ColumnLayout {
        width: Math.min(560, parent.width - 32)
        x: (parent.width - width) / 2
        y: 16
        spacing: 8
        Label {
            text: screen.texts.settings
            font.pixelSize: App.theme.fonts.titleLarge.size
            color: screen.colors.onSurface
            Accessible.role: Accessible.Heading
        }
        Label {
            text: screen.texts.account
            font.pixelSize: App.theme.fonts.titleSmall.size
            color: screen.colors.onSurfaceVariant
            Layout.topMargin: 24
            Accessible.role: Accessible.Heading
        }
        RowLayout {
            Layout.fillWidth: true
            Icon { glyph: Icons.account; color: screen.colors.onSurfaceVariant }
            Label { objectName: "accountEmail"; text: App.auth.email; color: screen.colors.onSurface; Layout.fillWidth: true }
        }
        Button {
            objectName: "signOutButton"
            text: screen.texts.signOut
            enabled: !App.signingOut
            flat: true
            onClicked: App.requestSignOut()
            BusyIndicator { anchors.right: parent.left; running: App.signingOut; visible: running; width: 24; height: 24 }
        }
    }

    Dialog {
        id: confirm
        objectName: "signOutDialog"
        property int count: 0
        anchors.centerIn: parent
        modal: true
        title: screen.texts.signOut
        standardButtons: Dialog.Cancel | Dialog.Ok
        Label {
            objectName: "signOutWarning"
            text: App.l10n.format("signOutUnsyncedWarning", { count: confirm.count })
            wrapMode: Text.Wrap
            width: Math.min(360, screen.width - 64)
        }
        onAccepted: App.signOut()
    }
}
