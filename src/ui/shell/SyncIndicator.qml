import QtQuick
import Mnemara.Ui
import QtQuick.Controls.Material

// What a running sync shows in a title bar: a circle that fills as a long pull brings its
// cards ("Syncing 12,400 of 50,000 cards"), or a spinning one while no total is known.
Item {
    id: indicator

    readonly property themePalette colors: App.theme.palette
    readonly property int pulled: App.product.status.syncPulled
    readonly property int total: App.product.status.syncTotal
    readonly property bool determinate: total > 0
    readonly property string label: determinate ? App.l10n.strings.syncProgress(pulled, total)
                                                : App.l10n.strings.syncing

    visible: App.product.status.syncing
    implicitWidth: 32
    implicitHeight: 32
    Accessible.role: Accessible.ProgressBar
    Accessible.name: label

    HoverHandler { id: hover }
    ToolTip.text: label
    ToolTip.visible: hover.hovered

    BusyIndicator {
        anchors.fill: parent
        visible: !indicator.determinate
        running: visible
    }
    Canvas {
        id: ring
        objectName: "syncProgressRing"
        anchors.fill: parent
        visible: indicator.determinate
        readonly property real value: indicator.determinate ? Math.min(1, indicator.pulled / indicator.total) : 0
        readonly property color track: indicator.colors.surfaceContainerHighest
        readonly property color active: indicator.colors.primary
        onValueChanged: requestPaint()
        onTrackChanged: requestPaint()
        onActiveChanged: requestPaint()
        onVisibleChanged: requestPaint()
        onPaint: {
            const context = getContext("2d");
            context.reset();
            const stroke = 3;
            const radius = Math.min(width, height) / 2 - stroke;
            context.lineWidth = stroke;
            context.strokeStyle = track;
            context.beginPath();
            context.arc(width / 2, height / 2, radius, 0, 2 * Math.PI);
            context.stroke();
            context.strokeStyle = active;
            context.beginPath();
            context.arc(width / 2, height / 2, radius, -Math.PI / 2, -Math.PI / 2 + 2 * Math.PI * value);
            context.stroke();
        }
    }
}
