import QtQuick
import Mnemara.Ui
import QtQuick.Controls.Material
import Mnemara.Theme

// A Material 3 primary tab: the label in the primary colour with a 3-pixel indicator under
// it while selected, on-surface-variant otherwise. Left and Right move to the neighbours.
TabButton {
    id: tab

    readonly property themePalette colors: App.theme.palette
    signal moveRequested(int step)

    implicitHeight: 48
    focusPolicy: checked ? Qt.StrongFocus : Qt.ClickFocus
    Accessible.role: Accessible.PageTab
    Accessible.name: text
    Keys.onLeftPressed: moveRequested(-1)
    Keys.onRightPressed: moveRequested(1)

    contentItem: Text {
        text: tab.text
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        font.pixelSize: App.theme.fonts.titleSmall.size
        font.weight: Font.Medium
        color: tab.checked ? tab.colors.primary : tab.colors.onSurfaceVariant
        Accessible.ignored: true
    }
    background: Item {
        implicitHeight: 48
        Rectangle {
            anchors.fill: parent
            color: tab.colors.onSurface
            opacity: tab.pressed || tab.visualFocus ? 0.10 : tab.hovered ? 0.08 : 0
        }
        Rectangle {
            anchors.fill: parent
            anchors.margins: 2
            color: "transparent"
            border.width: 2
            border.color: tab.colors.secondary
            radius: 4
            visible: tab.visualFocus
        }
        Rectangle {
            visible: tab.checked
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            width: Math.max(24, tab.contentItem.implicitWidth)
            height: 3
            radius: 1.5
            color: tab.colors.primary
        }
    }
}
