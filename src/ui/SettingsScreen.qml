import QtQuick
import Mnemara.Ui
import QtQuick.Controls.Material
import QtQuick.Layouts
import Mnemara.L10n
import Mnemara.Theme

// Settings: appearance, language, learning, the account and signing out.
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

    Label {
        id: title
        x: 16
        height: 64
        verticalAlignment: Text.AlignVCenter
        text: screen.texts.settings
        font.pixelSize: App.theme.fonts.titleLarge.size
        color: screen.colors.onSurface
        Accessible.role: Accessible.Heading
    }

    Flickable {
        anchors.top: title.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        contentHeight: entries.height + 48
        clip: true

        ColumnLayout {
            id: entries
            width: Math.min(640, screen.width - 32)
            x: (screen.width - width) / 2
            spacing: 8

            SectionHeader { text: screen.texts.appearance }
            Label { text: screen.texts.theme; font.pixelSize: App.theme.fonts.bodyLarge.size; color: screen.colors.onSurface }
            SegmentedControl {
                objectName: "themeMode"
                options: [{ value: "system", label: screen.texts.themeSystem },
                          { value: "light", label: screen.texts.themeLight },
                          { value: "dark", label: screen.texts.themeDark }]
                current: App.appearance.mode
                onChosen: value => App.appearance.chooseMode(value)
            }
            Label { text: screen.texts.contrast; font.pixelSize: App.theme.fonts.bodyLarge.size; color: screen.colors.onSurface; Layout.topMargin: 8 }
            SegmentedControl {
                objectName: "contrast"
                options: [{ value: "standard", label: screen.texts.contrastStandard },
                          { value: "medium", label: screen.texts.contrastMedium },
                          { value: "high", label: screen.texts.contrastHigh }]
                current: App.appearance.contrast
                onChosen: value => App.appearance.chooseContrast(value)
            }

            Rectangle { height: 1; color: screen.colors.outlineVariant; Layout.fillWidth: true; Layout.topMargin: 16 }
            SectionHeader { text: screen.texts.language }
            SegmentedControl {
                objectName: "language"
                options: [{ value: "en", label: "English" }, { value: "ru", label: "Русский" }]
                current: App.l10n.languageCode
                onChosen: value => App.settings.chooseLocale(value)
            }

            Rectangle { height: 1; color: screen.colors.outlineVariant; Layout.fillWidth: true; Layout.topMargin: 16 }
            SectionHeader { text: screen.texts.learning }
            Label { text: screen.texts.algorithm; font.pixelSize: App.theme.fonts.bodyLarge.size; color: screen.colors.onSurface }
            SegmentedControl {
                objectName: "algorithm"
                options: [{ value: "sm2", label: "SM-2" }, { value: "fsrs", label: "FSRS" }]
                current: App.settings.algorithm
                onChosen: value => App.chooseAlgorithm(value)
            }
            RowLayout {
                Layout.fillWidth: true
                Layout.preferredWidth: entries.width
                Layout.topMargin: 8
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Label { text: screen.texts.sounds; font.pixelSize: App.theme.fonts.bodyLarge.size; color: screen.colors.onSurface }
                    Label { text: screen.texts.soundsSubtitle; font.pixelSize: App.theme.fonts.bodyMedium.size; color: screen.colors.onSurfaceVariant }
                }
                Switch {
                    objectName: "sounds"
                    Layout.alignment: Qt.AlignRight
                    checked: App.appearance.soundEnabled
                    Accessible.name: screen.texts.sounds
                    onToggled: App.appearance.chooseSoundEnabled(checked)
                }
            }

            Rectangle { height: 1; color: screen.colors.outlineVariant; Layout.fillWidth: true; Layout.topMargin: 16 }
            SectionHeader { text: screen.texts.account }
            RowLayout {
                spacing: 16
                Rectangle {
                    Layout.preferredWidth: 40
                    Layout.preferredHeight: 40
                    radius: 20
                    color: screen.colors.primaryContainer
                    Text {
                        anchors.centerIn: parent
                        text: App.auth.email.length > 0 ? App.auth.email.charAt(0).toUpperCase() : "?"
                        color: screen.colors.onPrimaryContainer
                        font.pixelSize: App.theme.fonts.titleMedium.size
                    }
                }
                ColumnLayout {
                    spacing: 2
                    Label { objectName: "accountEmail"; text: App.auth.email.length > 0 ? App.auth.email : screen.texts.guest; color: screen.colors.onSurface }
                    Label {
                        text: App.auth.isAdmin ? screen.texts.roleAdmin : screen.texts.roleUser
                        font.pixelSize: App.theme.fonts.bodySmall.size
                        color: screen.colors.onSurfaceVariant
                    }
                }
            }
            M3Button {
                objectName: "signOutButton"
                text: screen.texts.signOut
                variant: "text"
                danger: true
                enabled: !App.signingOut
                busy: App.signingOut
                Layout.topMargin: 8
                onClicked: App.requestSignOut()
            }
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
