import QtQuick
import Mnemara.Ui
import QtQuick.Controls.Material
import QtQuick.Layouts
import Mnemara.Theme

// A settings entry that acts when pressed: a leading icon, the label and, for entries that
// open a page, a trailing chevron.
AbstractButton {
    id: row

    property string glyph
    property color tint: colors.onSurface
    property bool opensPage: false
    property bool busy: false
    readonly property themePalette colors: App.theme.palette

    focusPolicy: Qt.StrongFocus
    implicitHeight: 56
    Accessible.role: Accessible.Button
    Accessible.name: text

    background: Rectangle {
        radius: 12
        color: "transparent"
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: row.tint
            opacity: row.pressed ? 0.10 : row.hovered ? 0.08 : 0
        }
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
        Icon { glyph: row.glyph; color: row.tint }
        Label {
            text: row.text
            font.pixelSize: App.theme.fonts.bodyLarge.size
            color: row.tint
            elide: Text.ElideRight
            Layout.fillWidth: true
        }
        BusyIndicator {
            visible: row.busy
            running: visible
            Layout.preferredWidth: 24
            Layout.preferredHeight: 24
        }
        Icon { visible: row.opensPage; glyph: Icons.chevronRight; color: row.colors.onSurfaceVariant }
    }
}
