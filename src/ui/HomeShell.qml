import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Mnemara.Ui

// The signed-in layout: decks, review and settings, with a bottom bar below 600 logical
// pixels and a rail from 600 (extended from 1200). The three pages stay alive.
Item {
    id: shell

    required property string userId
    property int currentIndex: 0
    readonly property var texts: App.l10n.texts
    readonly property var colors: App.theme.colors
    readonly property var destinations: [
        { label: texts.decks, glyph: Icons.cardsOutline, selectedGlyph: Icons.cards },
        { label: texts.review, glyph: Icons.school, selectedGlyph: Icons.school },
        { label: texts.settings, glyph: Icons.settings, selectedGlyph: Icons.settings }
    ]

    ShellLayout {
        id: layout
        width: shell.width
    }
    readonly property bool bottomBar: layout.navigation === ShellLayout.BottomBar

    // Activation waits for the first frame.
    Component.onCompleted: Qt.callLater(App.activateUser)
    Component.onDestruction: App.deactivateUser(userId)

    Rectangle {
        id: rail
        objectName: "navigationRail"
        visible: !shell.bottomBar
        width: layout.navigation === ShellLayout.ExtendedRail ? 256 : 80
        height: parent.height
        color: shell.colors.surface
        Column {
            y: 12
            spacing: 4
            Repeater {
                model: shell.destinations
                NavigationItem {
                    required property var modelData
                    required property int index
                    objectName: "rail" + index
                    width: rail.width
                    extended: layout.navigation === ShellLayout.ExtendedRail
                    text: modelData.label
                    glyph: modelData.glyph
                    selectedGlyph: modelData.selectedGlyph
                    selected: shell.currentIndex === index
                    onClicked: shell.currentIndex = index
                }
            }
        }
    }
    Rectangle {
        objectName: "railDivider"
        visible: rail.visible
        x: rail.width
        width: 1
        height: parent.height
        color: shell.colors.outlineVariant
    }

    StackLayout {
        id: pages
        objectName: "pages"
        x: rail.visible ? rail.width + 1 : 0
        width: parent.width - x
        height: parent.height - (shell.bottomBar ? bar.height : 0)
        currentIndex: shell.currentIndex

        DecksPage { objectName: "decksPage" }
        ReviewScreen { objectName: "reviewPage" }
        SettingsScreen { objectName: "settingsPage" }
    }

    Rectangle {
        id: bar
        objectName: "navigationBar"
        visible: shell.bottomBar
        anchors.bottom: parent.bottom
        width: parent.width
        height: 80
        color: shell.colors.surfaceContainer
        Row {
            anchors.fill: parent
            Repeater {
                model: shell.destinations
                NavigationItem {
                    required property var modelData
                    required property int index
                    objectName: "bar" + index
                    width: bar.width / 3
                    height: bar.height
                    text: modelData.label
                    glyph: modelData.glyph
                    selectedGlyph: modelData.selectedGlyph
                    selected: shell.currentIndex === index
                    onClicked: shell.currentIndex = index
                }
            }
        }
    }
}
