import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Mnemara.Ui

// One line of the session summary: a rating's label and its count.
RowLayout {
    id: row
    property string label
    property int count

    Label { text: row.label; color: App.theme.palette.onSurface; Layout.fillWidth: true }
    Label { text: row.count; color: App.theme.palette.onSurface }
}
