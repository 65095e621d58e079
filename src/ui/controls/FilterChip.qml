import QtQuick
import Mnemara.Ui
import QtQuick.Controls.Material
import Mnemara.Theme

// A Material 3 filter chip: 32 high, 8-pixel corners, outlined; `checked`, it takes the
// secondary container and a check mark. The owner sets `checked` from its model (a click
// does not toggle it), so the chip always shows what the filter really is.
AbstractButton {
    id: chip

    readonly property themePalette colors: App.theme.palette

    implicitHeight: 32
    implicitWidth: caption.implicitWidth + (checked ? 8 + 18 + 8 : 16) + 16
    checkable: false
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.CheckBox
    Accessible.name: text
    Accessible.checkable: true
    Accessible.checked: checked

    background: Rectangle {
        radius: 8
        color: chip.checked ? chip.colors.secondaryContainer : "transparent"
        border.width: chip.checked ? 0 : 1
        border.color: chip.colors.outline
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: chip.colors.onSurfaceVariant
            opacity: chip.pressed || chip.visualFocus ? 0.10 : chip.hovered ? 0.08 : 0
        }
        Rectangle {
            anchors.fill: parent
            anchors.margins: -3
            radius: 11
            color: "transparent"
            border.width: 2
            border.color: chip.colors.secondary
            visible: chip.visualFocus
        }
    }
    contentItem: Item {}
    Row {
        anchors.verticalCenter: parent.verticalCenter
        x: chip.checked ? 8 : 16
        spacing: 8
        Icon {
            visible: chip.checked
            glyph: Icons.check
            size: 18
            color: chip.colors.onSecondaryContainer
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            id: caption
            text: chip.text
            color: chip.checked ? chip.colors.onSecondaryContainer : chip.colors.onSurfaceVariant
            font.pixelSize: App.theme.fonts.labelLarge.size
            font.weight: Font.Medium
            anchors.verticalCenter: parent.verticalCenter
            Accessible.ignored: true
        }
    }
}
