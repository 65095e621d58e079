import QtQuick
import Mnemara.Ui
import Mnemara.Theme

// A Material 3 switch: a 52×32 pill track, a 16-pixel thumb when off that grows to 24 in
// the primary colours when on. Shows the state; the row around it takes the input.
Item {
    id: toggle

    property bool checked: false
    readonly property themePalette colors: App.theme.palette

    implicitWidth: 52
    implicitHeight: 32
    Accessible.ignored: true

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: toggle.checked ? toggle.colors.primary : toggle.colors.surfaceContainerHighest
        border.width: toggle.checked ? 0 : 2
        border.color: toggle.colors.outline
        Behavior on color { ColorAnimation { duration: 150 } }
    }
    Rectangle {
        readonly property real size: toggle.checked ? 24 : 16
        width: size
        height: size
        radius: size / 2
        anchors.verticalCenter: parent.verticalCenter
        x: toggle.checked ? toggle.width - 4 - size : 8
        color: toggle.checked ? toggle.colors.onPrimary : toggle.colors.outline
        Behavior on x { NumberAnimation { duration: 150; easing.type: Easing.OutCubic } }
        Behavior on width { NumberAnimation { duration: 150 } }
        Behavior on height { NumberAnimation { duration: 150 } }
        Icon {
            anchors.centerIn: parent
            visible: toggle.checked
            glyph: Icons.check
            size: 16
            color: toggle.colors.onPrimaryContainer
        }
    }
}
