pragma ComponentBehavior: Bound

import QtQuick
import Mnemara.Ui
import QtQuick.Controls.Material
import Mnemara.Theme

// Cards due on each of the next 30 days, today (with every overdue card) first: one bar a
// day against the busiest, every fifth day numbered under it. The bar under the pointer
// shows its date and count.
Item {
    id: chart

    property StudyStatisticsModel figures
    readonly property StatisticsRows bars: figures.forecast
    readonly property themePalette colors: App.theme.palette
    readonly property int gap: 2
    readonly property real barWidth: bars.count > 0 ? (width - (bars.count - 1) * gap) / bars.count : 0
    readonly property int barArea: 96
    property int hovered: -1

    implicitHeight: barArea + 20
    Accessible.role: Accessible.Chart
    Accessible.name: figures.forecastSummary

    Repeater {
        model: chart.bars
        delegate: Item {
            id: bar
            required property int index
            required property double share
            required property string caption
            x: bar.index * (chart.barWidth + chart.gap)
            width: chart.barWidth
            height: chart.height

            Rectangle {
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 20
                width: parent.width
                // An empty day still shows where it is.
                height: bar.share > 0 ? Math.max(2, bar.share * chart.barArea) : 1
                radius: Math.min(4, width / 2)
                color: bar.share > 0 ? (bar.index === chart.hovered ? chart.colors.tertiary : chart.colors.primary)
                                     : chart.colors.outlineVariant
            }
            Label {
                visible: bar.index % 5 === 0
                anchors.bottom: parent.bottom
                anchors.horizontalCenter: parent.horizontalCenter
                text: bar.caption
                font.pixelSize: App.theme.fonts.labelSmall.size
                color: chart.colors.onSurfaceVariant
                Accessible.ignored: true
            }
        }
    }
    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        onPositionChanged: mouse => {
            const index = Math.floor(mouse.x / (chart.barWidth + chart.gap))
            chart.hovered = index >= 0 && index < chart.bars.count ? index : -1
        }
        onExited: chart.hovered = -1
    }
    ToolTip {
        objectName: "forecastDay"
        visible: chart.hovered >= 0
        text: chart.bars.revision >= 0 ? chart.bars.labelAt(chart.hovered) : ""
        x: Math.min(Math.max(0, chart.hovered * (chart.barWidth + chart.gap) - width / 2), chart.width - width)
        y: -height - 4
        delay: 0
    }
}
