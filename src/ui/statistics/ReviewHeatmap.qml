pragma ComponentBehavior: Bound

import QtQuick
import Mnemara.Ui
import QtQuick.Controls.Material
import Mnemara.Theme

// Reviews per day over the last year: a column per week, a row per weekday, each day
// coloured on a ramp from the surface to the primary colour (the primary laid over the
// surface in quarters of the busiest day). One Tab stop: the arrow keys move a day (up,
// down) or a week (left, right), Home and End go to the first day and to today; the day
// under the pointer or the focus shows its date and count.
Item {
    id: map

    property StudyStatisticsModel figures
    readonly property StatisticsRows days: figures.heatmap
    readonly property themePalette colors: App.theme.palette
    readonly property int weeks: 53
    readonly property int gap: 2
    readonly property int cell: Math.max(4, Math.min(14, Math.floor((width - (weeks - 1) * gap) / weeks)))
    // The day the keys are on, as days before today (so it stays on its day when the grid
    // moves: a new day, another first day of the week), and the cell the pointer is over
    // (-1: none).
    property int daysBack: 0
    readonly property int current: figures.todayCell - daysBack
    property int hovered: -1
    readonly property int shown: hovered >= 0 ? hovered : activeFocus ? current : -1

    implicitHeight: 7 * cell + 6 * gap
    activeFocusOnTab: true
    Accessible.role: Accessible.Chart
    Accessible.name: figures.heatmapSummary
    Accessible.description: activeFocus && days.revision >= 0 ? days.labelAt(current) : ""

    function moveTo(cellIndex) {
        if (days.levelAt(cellIndex) >= 0)
            daysBack = figures.todayCell - cellIndex
    }
    function cellAt(x, y) {
        const column = Math.floor(x / (cell + gap))
        const row = Math.floor(y / (cell + gap))
        if (column < 0 || column >= weeks || row < 0 || row > 6)
            return -1
        const index = column * 7 + row
        return days.levelAt(index) >= 0 ? index : -1
    }
    function firstDay() {
        for (let i = 0; i < days.count; ++i)
            if (days.levelAt(i) >= 0)
                return i
        return figures.todayCell
    }

    Keys.onLeftPressed: moveTo(current - 7)
    Keys.onRightPressed: moveTo(current + 7)
    Keys.onUpPressed: moveTo(current - 1)
    Keys.onDownPressed: moveTo(current + 1)
    Keys.onPressed: event => {
        if (event.key === Qt.Key_Home) {
            moveTo(firstDay())
            event.accepted = true
        } else if (event.key === Qt.Key_End) {
            daysBack = 0
            event.accepted = true
        }
    }

    Repeater {
        model: map.days
        delegate: Rectangle {
            id: day
            required property int index
            required property int level
            x: Math.floor(day.index / 7) * (map.cell + map.gap)
            y: (day.index % 7) * (map.cell + map.gap)
            width: map.cell
            height: map.cell
            radius: 2
            visible: day.level >= 0
            color: map.colors.surfaceContainerHighest
            // The primary colour laid over the surface, a quarter more for each step.
            Rectangle {
                anchors.fill: parent
                radius: parent.radius
                color: map.colors.primary
                opacity: day.level / 4
            }
        }
    }
    // The focus ring around the day the keys are on.
    Rectangle {
        visible: map.activeFocus && map.current >= 0
        x: Math.floor(map.current / 7) * (map.cell + map.gap) - 2
        y: (map.current % 7) * (map.cell + map.gap) - 2
        width: map.cell + 4
        height: map.cell + 4
        radius: 3
        color: "transparent"
        border.width: 2
        border.color: map.colors.onSurface
    }
    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        onPositionChanged: mouse => map.hovered = map.cellAt(mouse.x, mouse.y)
        onExited: map.hovered = -1
        onPressed: mouse => {
            map.moveTo(map.cellAt(mouse.x, mouse.y))
            map.forceActiveFocus(Qt.MouseFocusReason)
        }
    }
    ToolTip {
        objectName: "heatmapDay"
        visible: map.shown >= 0
        text: map.days.revision >= 0 ? map.days.labelAt(map.shown) : ""
        x: Math.min(Math.max(0, Math.floor(map.shown / 7) * (map.cell + map.gap) - width / 2), map.width - width)
        y: -height - 4
        delay: 0
    }
}
