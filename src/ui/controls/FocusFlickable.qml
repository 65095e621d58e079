import QtQuick
import QtQuick.Controls.Material

// A vertical Flickable that scrolls the item with keyboard focus into view, so that Tab
// never moves the focus to an entry the user cannot see.
Flickable {
    id: view

    clip: true
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {}

    Connections {
        target: view.Window.window
        function onActiveFocusItemChanged() {
            const focused = view.Window.activeFocusItem
            if (!focused || !view.contentItem || focused === view.contentItem)
                return
            // Only items inside this view.
            let ancestor = focused.parent
            while (ancestor && ancestor !== view.contentItem)
                ancestor = ancestor.parent
            if (!ancestor)
                return
            const top = focused.mapToItem(view.contentItem, 0, 0).y - 8
            const bottom = top + focused.height + 16
            if (top < view.contentY)
                view.contentY = Math.max(0, top)
            else if (bottom > view.contentY + view.height)
                view.contentY = Math.min(Math.max(0, view.contentHeight - view.height), bottom - view.height)
        }
    }
}
