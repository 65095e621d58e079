import QtQuick
import Mnemara.Ui

// Stands in for a list while its rows are being read: `count` rounded rows with two
// placeholder bars each, announced to assistive technology with the loading label.
Item {
    id: skeleton

    property int count: 5
    property real itemHeight: 72
    property string loadingLabel

    Accessible.role: Accessible.StaticText
    Accessible.name: loadingLabel
    Accessible.ignored: loadingLabel.length === 0
    // Qt Quick 6.4 has no live-region flag; the label is the node's name, and the node is
    // left out of the accessibility tree when there is no label.

    Column {
        objectName: "skeletonRows"
        x: 16
        y: 8
        width: skeleton.width - 32
        spacing: 8
        Repeater {
            model: skeleton.count
            SkeletonRow {}
            onItemAdded: (index, item) => {
                item.width = Qt.binding(() => skeleton.width - 32)
                item.height = Qt.binding(() => skeleton.itemHeight)
            }
        }
    }
}
