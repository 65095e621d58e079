import QtQuick
import Mnemara.Ui
import QtQuick.Controls.Material
import QtQuick.Layouts
import Mnemara.Theme

// A settings entry with a leading icon, a title, an optional supporting line and a switch.
// The whole row toggles; `toggled` carries the new value.
AbstractButton {
    id: row

    property string glyph
    property color glyphColor: colors.onSurfaceVariant
    property string title
    property string subtitle
    property bool on: false
    property alias switchName: toggle.objectName
    property alias subtitleName: supporting.objectName
    signal switched(bool value)
    readonly property themePalette colors: App.theme.palette

    focusPolicy: Qt.StrongFocus
    implicitHeight: Math.max(56, texts.implicitHeight + 16)
    Accessible.role: Accessible.CheckBox
    Accessible.name: title
    Accessible.description: subtitle
    Accessible.checked: on
    onClicked: switched(!on)

    background: Rectangle {
        radius: 12
        color: row.colors.onSurface
        opacity: row.pressed ? 0.10 : row.hovered ? 0.08 : 0
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: "transparent"
            border.width: 2
            border.color: row.colors.secondary
            visible: row.visualFocus
        }
    }
    contentItem: Item {}

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        spacing: 16
        Icon {
            glyph: row.glyph
            color: row.glyphColor
            Layout.alignment: Qt.AlignVCenter
        }
        ColumnLayout {
            id: texts
            spacing: 2
            Layout.fillWidth: true
            Label {
                text: row.title
                wrapMode: Text.Wrap
                font.pixelSize: App.theme.fonts.bodyLarge.size
                color: row.colors.onSurface
                Layout.fillWidth: true
            }
            Label {
                id: supporting
                visible: text.length > 0
                text: row.subtitle
                wrapMode: Text.Wrap
                font.pixelSize: App.theme.fonts.bodyMedium.size
                color: row.colors.onSurfaceVariant
                Layout.fillWidth: true
            }
        }
        // The row takes the focus and the clicks; the switch shows the state.
        M3Switch {
            id: toggle
            checked: row.on
            Layout.alignment: Qt.AlignVCenter
        }
    }
}
