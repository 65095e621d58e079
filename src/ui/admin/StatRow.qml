import QtQuick
import Mnemara.Ui
import QtQuick.Controls.Material
import QtQuick.Layouts

// One statistic: its label, and the number in compact form at the end. Assistive
// technology reads the row as one element with the exact number.
Item {
    id: row

    property string label
    property double value

    implicitHeight: 48
    Accessible.role: Accessible.StaticText
    Accessible.name: label + ": " + value

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 4
        anchors.rightMargin: 4
        spacing: 16
        Label {
            text: row.label
            elide: Text.ElideRight
            font.pixelSize: App.theme.fonts.bodyLarge.size
            color: App.theme.palette.onSurface
            Layout.fillWidth: true
            Accessible.ignored: true
        }
        Label {
            objectName: "statValue"
            text: App.formatCompact(row.value)
            font.pixelSize: App.theme.fonts.titleMedium.size
            font.weight: Font.Medium
            color: App.theme.palette.onSurface
            Accessible.ignored: true
        }
    }
}
