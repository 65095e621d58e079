import QtQuick
import Mnemara.Ui
import QtQuick.Controls.Material
import Mnemara.Theme

// One segment of a SegmentedControl.
AbstractButton {
    id: segment

    property string label
    property bool selected: false
    property bool first: false
    property bool last: false
    readonly property themePalette colors: App.theme.palette

    implicitHeight: 40
    implicitWidth: Math.max(96, caption.implicitWidth + 32)
    focusPolicy: Qt.StrongFocus
    checkable: false
    Accessible.role: Accessible.RadioButton
    Accessible.name: label
    Accessible.checked: selected
    contentItem: Item {}

    Rectangle {
        anchors.fill: parent
        color: segment.selected ? segment.colors.secondaryContainer : segment.colors.surface
        border.width: 1
        border.color: segment.colors.outline
        radius: (segment.first || segment.last) ? height / 2 : 0
        // Square off the inner side of the end segments; the square's own edge toward the
        // middle of the segment is painted over.
        Rectangle {
            id: square
            visible: !(segment.first && segment.last) && (segment.first || segment.last)
            width: parent.width / 2
            height: parent.height
            x: segment.first ? parent.width / 2 : 0
            color: parent.color
            border.width: 1
            border.color: segment.colors.outline
            Rectangle {
                x: segment.first ? 0 : parent.width - 1
                y: 1
                width: 1
                height: parent.height - 2
                color: square.color
            }
        }
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: segment.colors.onSurface
            opacity: segment.pressed || segment.visualFocus ? 0.10 : segment.hovered ? 0.08 : 0
        }
    }
    Text {
        id: caption
        anchors.centerIn: parent
        text: segment.label
        color: segment.selected ? segment.colors.onSecondaryContainer : segment.colors.onSurface
        font.pixelSize: App.theme.fonts.labelLarge.size
        font.weight: Font.Medium
        Accessible.ignored: true
    }
}
