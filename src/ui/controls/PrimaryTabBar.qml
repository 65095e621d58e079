import QtQuick
import Mnemara.Ui
import QtQuick.Controls.Material

// A row of PrimaryTabs on the surface with a divider under it. The tabs mark themselves
// (no sliding highlight of the style's); move() goes to a neighbour with the focus.
TabBar {
    id: tabs

    background: Rectangle {
        color: App.theme.palette.surface
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: App.theme.palette.outlineVariant
        }
    }
    contentItem: ListView {
        model: tabs.contentModel
        currentIndex: tabs.currentIndex
        orientation: ListView.Horizontal
        boundsBehavior: Flickable.StopAtBounds
        interactive: false
        highlightMoveDuration: 0
    }
    function move(step) {
        currentIndex = (currentIndex + step + count) % count
        currentItem.forceActiveFocus()
    }
}
