import QtQuick
import Mnemara.Ui
import QtQuick.Controls.Material
import Mnemara.Theme

// One preset of the seed picker: a 44-pixel circle in the accent the preset would give,
// a check mark when selected, and a primary ring while it has keyboard focus.
AbstractButton {
    id: button

    required property seedSwatch swatch
    readonly property themePalette colors: App.theme.palette

    implicitWidth: 48
    implicitHeight: 48
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.RadioButton
    Accessible.name: swatch.name
    Accessible.checked: swatch.selected
    ToolTip.visible: hovered || visualFocus
    ToolTip.text: swatch.name
    ToolTip.delay: 500
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    contentItem: Item {}

    background: Rectangle {
        anchors.centerIn: parent
        width: 44
        height: 44
        radius: 22
        color: button.swatch.fill
        border.width: button.visualFocus || button.swatch.selected ? 3 : 1
        border.color: button.visualFocus ? button.colors.primary
                      : button.swatch.selected ? button.colors.onSurface : button.colors.outlineVariant
        Behavior on color { ColorAnimation { duration: 150 } }
        Behavior on border.color { ColorAnimation { duration: 150 } }
        Behavior on border.width { NumberAnimation { duration: 150 } }
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: button.colors.onSurface
            opacity: button.pressed ? 0.10 : button.hovered ? 0.08 : 0
        }
        Icon {
            anchors.centerIn: parent
            visible: button.swatch.selected
            glyph: Icons.check
            size: 20
            color: button.swatch.mark
        }
    }
}
