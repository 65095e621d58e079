pragma ComponentBehavior: Bound

import QtQuick
import Mnemara.Ui
import QtQuick.Controls.Material
import QtQuick.Layouts
import Mnemara.Theme

// Figures side by side, each a caption over its value on a tonal tile; they wrap on a
// narrow window. Read out as one group with each figure's label.
Flow {
    id: tiles

    property StatisticsRows rows
    property string summary
    readonly property themePalette colors: App.theme.palette
    // Tiles at least 140 pixels wide, in as few lines as fit, the lines evenly filled (four
    // tiles where three fit go two and two).
    readonly property int count: rows ? Math.max(1, rows.count) : 1
    readonly property int fit: Math.max(1, Math.floor((width + spacing) / (140 + spacing)))
    readonly property int perLine: Math.ceil(count / Math.ceil(count / fit))

    spacing: 8
    Accessible.role: Accessible.List
    Accessible.name: summary

    Repeater {
        model: tiles.rows
        delegate: Rectangle {
            id: tile
            required property string label
            required property string caption
            required property string value
            required property double share

            width: (tiles.width - (tiles.perLine - 1) * tiles.spacing) / tiles.perLine
            height: 72
            radius: 12
            color: tiles.colors.surfaceContainer
            Accessible.role: Accessible.StaticText
            Accessible.name: tile.label

            Column {
                anchors.fill: parent
                anchors.margins: 12
                spacing: 4
                Label {
                    width: parent.width
                    text: tile.caption
                    elide: Text.ElideRight
                    font.pixelSize: App.theme.fonts.labelMedium.size
                    color: tiles.colors.onSurfaceVariant
                    Accessible.ignored: true
                }
                Label {
                    width: parent.width
                    text: tile.value
                    elide: Text.ElideRight
                    font.pixelSize: App.theme.fonts.titleLarge.size
                    color: tiles.colors.onSurface
                    Accessible.ignored: true
                }
            }
        }
    }
}
