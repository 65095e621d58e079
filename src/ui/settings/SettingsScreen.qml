pragma ComponentBehavior: Bound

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
    // The administration entry was pressed; the shell opens the page.
    signal openAdministration()
    // The keyboard shortcuts entry was pressed; the shell shows the list.
    signal shortcutsRequested()
    // Personal scheduling: asked for whenever FSRS is chosen and the screen shows.
    readonly property PersonalScheduling fitting: App.createPersonalScheduling(screen)
    readonly property bool fsrsChosen: App.settings.algorithm === "fsrs"
    onFsrsChosenChanged: if (fsrsChosen) fitting.refresh()
    Component.onCompleted: if (fsrsChosen) fitting.refresh()
    // The unsynced changes the sign-out warning names.
    property int unsyncedCount: 0

    Connections {
        target: App
        function onSignOutNeedsConfirmation(count) {
            screen.unsyncedCount = count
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

    FocusFlickable {
        objectName: "settingsList"
        anchors.top: title.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        contentHeight: entries.height + 48

        ColumnLayout {
            id: entries
            width: Math.min(640, screen.width - 32)
            x: (screen.width - width) / 2
            spacing: 0

            SectionHeader { text: screen.texts.appearance }
            ChoiceRow {
                label: screen.texts.theme
                Layout.fillWidth: true
                SegmentedControl {
                    objectName: "themeMode"
                    options: [{ value: "system", label: screen.texts.themeSystem },
                              { value: "light", label: screen.texts.themeLight },
                              { value: "dark", label: screen.texts.themeDark }]
                    current: App.appearance.mode
                    onChosen: value => App.appearance.chooseMode(value)
                }
            }
            ChoiceRow {
                label: screen.texts.contrast
                Layout.fillWidth: true
                SegmentedControl {
                    objectName: "contrast"
                    options: [{ value: "standard", label: screen.texts.contrastStandard },
                              { value: "medium", label: screen.texts.contrastMedium },
                              { value: "high", label: screen.texts.contrastHigh }]
                    current: App.appearance.contrast
                    onChosen: value => App.appearance.chooseContrast(value)
                }
            }
            SwitchRow {
                objectName: "dynamicColor"
                switchName: "dynamicColorSwitch"
                subtitleName: "dynamicColorStatus"
                readonly property bool following: App.appearance.dynamicColor && App.appearance.systemAccentKnown
                // The font has no outlined palette: the filled one in the primary colour
                // marks a followed accent, the neutral one any other state.
                glyph: Icons.palette
                glyphColor: following ? screen.colors.primary : screen.colors.onSurfaceVariant
                title: screen.texts.dynamicColor
                subtitle: !App.appearance.dynamicColor ? screen.texts.dynamicColorIdle
                          : App.appearance.systemAccentKnown ? screen.texts.dynamicColorActive
                          : screen.texts.dynamicColorUnavailable
                on: App.appearance.dynamicColor
                onSwitched: value => App.appearance.chooseDynamicColor(value)
                Layout.fillWidth: true
                Layout.topMargin: 8
            }
            ChoiceRow {
                label: screen.texts.seedColor
                Layout.fillWidth: true
                Layout.topMargin: 16
                SeedColorPicker {
                    objectName: "seedPicker"
                    width: parent.width
                    seedHex: App.appearance.seedHex
                    onChosen: hex => App.appearance.choosePreset(hex)
                }
            }

            Divider { Layout.topMargin: 16; Layout.bottomMargin: 16 }
            SectionHeader { text: screen.texts.language }
            ChoiceRow {
                Layout.fillWidth: true
                SegmentedControl {
                    objectName: "language"
                    options: [{ value: "en", label: "English" }, { value: "ru", label: "Русский" }]
                    current: App.l10n.languageCode
                    onChosen: value => App.settings.chooseLocale(value)
                }
            }

            Divider {}
            SectionHeader { text: screen.texts.learning }
            ChoiceRow {
                label: screen.texts.algorithm
                Layout.fillWidth: true
                SegmentedControl {
                    objectName: "algorithm"
                    options: [{ value: "sm2", label: "SM-2" }, { value: "fsrs", label: "FSRS" }]
                    current: App.settings.algorithm
                    onChosen: value => App.chooseAlgorithm(value)
                }
            }
            ColumnLayout {
                objectName: "personalScheduling"
                visible: screen.fsrsChosen
                spacing: 4
                Layout.fillWidth: true
                Layout.leftMargin: 8
                Layout.rightMargin: 8
                Layout.topMargin: 8
                Layout.bottomMargin: 12
                Label {
                    text: screen.texts.personalScheduling
                    font.pixelSize: App.theme.fonts.titleSmall.size
                    font.weight: Font.Medium
                    color: screen.colors.onSurface
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Repeater {
                    model: [screen.fitting.heldText, screen.fitting.weightsText, screen.fitting.qualityText]
                    Label {
                        required property string modelData
                        visible: modelData.length > 0
                        text: modelData
                        wrapMode: Text.Wrap
                        font.pixelSize: App.theme.fonts.bodyMedium.size
                        color: screen.colors.onSurfaceVariant
                        Layout.fillWidth: true
                    }
                }
                ProgressBar {
                    objectName: "fitProgress"
                    visible: screen.fitting.busy
                    value: screen.fitting.progress
                    Layout.fillWidth: true
                    Layout.topMargin: 4
                    Accessible.name: screen.fitting.statusText
                }
                Label {
                    objectName: "fitStatus"
                    visible: text.length > 0
                    text: screen.fitting.statusText
                    wrapMode: Text.Wrap
                    font.pixelSize: App.theme.fonts.bodyMedium.size
                    color: screen.fitting.busy ? screen.colors.onSurfaceVariant : screen.colors.error
                    Layout.fillWidth: true
                }
                Flow {
                    spacing: 8
                    Layout.fillWidth: true
                    Layout.topMargin: 8
                    M3Button {
                        id: fitButton
                        objectName: "fitButton"
                        variant: "tonal"
                        glyph: Icons.sync
                        text: screen.texts.fitAction
                        enabled: !screen.fitting.busy
                        busy: screen.fitting.busy
                        onClicked: screen.fitting.fit()
                    }
                    M3Button {
                        objectName: "defaultWeightsButton"
                        visible: screen.fitting.personal
                        variant: "text"
                        text: screen.texts.fitReset
                        enabled: !screen.fitting.busy
                        onClicked: {
                            // The button goes with the weights: the focus stays in the section.
                            if (activeFocus)
                                fitButton.forceActiveFocus(Qt.TabFocusReason)
                            screen.fitting.useDefaultWeights()
                        }
                    }
                }
            }
            SwitchRow {
                objectName: "sounds"
                switchName: "soundsSwitch"
                glyph: App.appearance.soundEnabled ? Icons.volumeHigh : Icons.volumeOff
                title: screen.texts.sounds
                subtitle: screen.texts.soundsSubtitle
                on: App.appearance.soundEnabled
                onSwitched: value => App.appearance.chooseSoundEnabled(value)
                Layout.fillWidth: true
            }
            ActionRow {
                objectName: "shortcutsEntry"
                glyph: Icons.keyboard
                text: screen.texts.keyboardShortcuts
                Layout.fillWidth: true
                onClicked: screen.shortcutsRequested()
            }

            Divider {}
            SectionHeader { text: screen.texts.account }
            RowLayout {
                spacing: 16
                Layout.leftMargin: 8
                Layout.topMargin: 8
                Layout.bottomMargin: 8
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
                        Accessible.ignored: true
                    }
                }
                ColumnLayout {
                    spacing: 2
                    Label {
                        objectName: "accountEmail"
                        text: App.auth.email.length > 0 ? App.auth.email : screen.texts.guest
                        font.pixelSize: App.theme.fonts.bodyLarge.size
                        color: screen.colors.onSurface
                    }
                    Label {
                        objectName: "accountRole"
                        text: App.auth.isAdmin ? screen.texts.roleAdmin : screen.texts.roleUser
                        font.pixelSize: App.theme.fonts.bodySmall.size
                        color: screen.colors.onSurfaceVariant
                    }
                }
            }
            ActionRow {
                objectName: "adminEntry"
                visible: App.auth.isAdmin
                glyph: Icons.shield
                text: screen.texts.adminConsole
                opensPage: true
                Layout.fillWidth: true
                onClicked: screen.openAdministration()
            }
            ActionRow {
                objectName: "signOutButton"
                glyph: Icons.logout
                tint: screen.colors.error
                text: screen.texts.signOut
                enabled: !App.signingOut
                busy: App.signingOut
                Layout.fillWidth: true
                onClicked: App.requestSignOut()
            }
        }
    }

    ConfirmDialog {
        id: confirm
        objectName: "signOutDialog"
        buttonName: "signOut"
        title: screen.texts.signOut
        cancelText: screen.texts.cancel
        confirmText: screen.texts.signOut
        confirmVariant: "tonal"
        message: screen.texts.format("signOutUnsyncedWarning", { count: screen.unsyncedCount })
        onAccepted: App.signOut()
    }
}
