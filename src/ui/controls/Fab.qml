import QtQuick
import Mnemara.Ui
import QtQuick.Controls.Material
import Mnemara.Theme

// A Material 3 extended floating action button: 56 high, 16-pixel corners, the primary
// container colours, an icon and a label.
AbstractButton {
    id: button

    property string glyph
    readonly property themePalette colors: App.theme.palette

    implicitHeight: 56
    implicitWidth: label.implicitWidth + 24 + 16 + 12 + 20
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.Button
    Accessible.name: text

    background: Rectangle {
        radius: 16
        color: button.colors.primaryContainer
        border.width: 1
        border.color: button.colors.outlineVariant
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: button.colors.onPrimaryContainer
            opacity: button.pressed || button.visualFocus ? 0.10 : button.hovered ? 0.08 : 0
        }
        Rectangle {
            anchors.fill: parent
            anchors.margins: -3
            radius: 19
            color: "transparent"
            border.width: 2
            border.color: button.colors.secondary
            visible: button.visualFocus
        }
    }
    contentItem: Item {}
    Row {
        anchors.centerIn: parent
        spacing: 12
        Icon { glyph: button.glyph; color: button.colors.onPrimaryContainer; anchors.verticalCenter: parent.verticalCenter }
        Text {
            id: label
            text: button.text
            color: button.colors.onPrimaryContainer
            font.pixelSize: App.theme.fonts.labelLarge.size
            font.weight: Font.Medium
            anchors.verticalCenter: parent.verticalCenter
            Accessible.ignored: true
        }
    }
}
