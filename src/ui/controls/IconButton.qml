import QtQuick
import Mnemara.Ui
import QtQuick.Controls.Material
import Mnemara.Theme

// A Material 3 standard icon button: a 24-pixel glyph on a 40-pixel round state layer, the
// label as tooltip (with the keys of its shortcut) and accessible name, a small progress
// indicator while busy.
AbstractButton {
    id: button

    property string glyph
    property color tint: colors.onSurfaceVariant
    property bool busy: false
    // The keys of the shortcut that does the same (App.shortcuts.keys), named in the tooltip.
    property string shortcutKeys
    readonly property themePalette colors: App.theme.palette
    // Pressed, the button has done what its tooltip said: the tip stays away (off a menu
    // the button opens) until the pointer leaves and comes back.
    property bool tipDone: false

    implicitWidth: 48
    implicitHeight: 48
    // The tooltip is the only label an icon shows: it follows the pointer on every
    // platform, whatever the platform's hover hint says.
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.Button
    Accessible.name: text
    ToolTip.text: shortcutKeys.length > 0 ? text + " (" + shortcutKeys + ")" : text
    ToolTip.visible: hovered && text.length > 0 && !tipDone
    onPressed: tipDone = true
    onHoveredChanged: if (!hovered) tipDone = false
    ToolTip.delay: 500
    contentItem: Item {}

    background: Item {
        Rectangle {
            anchors.centerIn: parent
            width: 40
            height: 40
            radius: 20
            color: button.tint
            opacity: button.pressed || button.visualFocus ? 0.10 : button.hovered ? 0.08 : 0
        }
        Rectangle {
            anchors.centerIn: parent
            width: 44
            height: 44
            radius: 22
            color: "transparent"
            border.width: 2
            border.color: button.colors.secondary
            visible: button.visualFocus
        }
    }
    Icon {
        anchors.centerIn: parent
        visible: !button.busy
        glyph: button.glyph
        color: button.enabled ? button.tint : button.colors.onSurface
        opacity: button.enabled ? 1 : 0.38
    }
    // Made only while busy: most buttons never are, and rows of long lists carry two.
    Loader {
        anchors.centerIn: parent
        active: button.busy
        sourceComponent: BusyIndicator {
            width: 24
            height: 24
            running: true
        }
    }
}
