pragma ComponentBehavior: Bound

import QtQuick
import Mnemara.Ui
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// The keyboard shortcuts, listed: what each does in the interface language and its keys as
// this platform writes them. Close, Escape or a click outside close it.
M3Dialog {
    id: dialog

    title: App.l10n.strings.keyboardShortcuts
    height: Math.min(implicitHeight, (parent ? parent.height : 640) - 48)

    contentItem: ListView {
        objectName: "shortcutList"
        implicitHeight: contentHeight
        clip: true
        // Tab reaches the list; the arrows walk it (and scroll a list taller than the window).
        activeFocusOnTab: true
        Accessible.role: Accessible.List
        Accessible.name: dialog.title
        boundsBehavior: Flickable.StopAtBounds
        model: App.shortcuts
        ScrollBar.vertical: ScrollBar {}
        delegate: shortcutRow
    }
    Component {
        id: shortcutRow
        Item {
            id: row
            required property string label
            required property string keys
            width: ListView.view.width
            height: 40
            Accessible.role: Accessible.ListItem
            Accessible.name: label + ", " + keys
            // The row the arrows are on, while the list has the focus.
            Rectangle {
                anchors.fill: parent
                radius: 8
                color: "transparent"
                border.width: 2
                border.color: dialog.colors.secondary
                visible: row.ListView.isCurrentItem && row.ListView.view.activeFocus
            }
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 8
                anchors.rightMargin: 8
                spacing: 16
                Label {
                    text: row.label
                    elide: Text.ElideRight
                    font.pixelSize: App.theme.fonts.bodyMedium.size
                    color: dialog.colors.onSurface
                    Layout.fillWidth: true
                }
                Label {
                    text: row.keys
                    font.pixelSize: App.theme.fonts.labelLarge.size
                    color: dialog.colors.onSurfaceVariant
                }
            }
        }
    }
    footer: RowLayout {
        Item { Layout.fillWidth: true }
        M3Button {
            objectName: "shortcutsClose"
            variant: "text"
            text: App.l10n.strings.close
            focus: true
            Layout.rightMargin: 24
            Layout.bottomMargin: 24
            onClicked: dialog.close()
        }
    }
}
