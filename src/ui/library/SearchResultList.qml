import QtQuick
import Mnemara.Ui
import QtQuick.Controls.Material
import QtQuick.Layouts
import Mnemara.State

// The cards a search found, at most 900 wide and centred: title, deck and type, subtitle
// and tags. The list takes the focus: Up and Down move, Enter opens the card.
ListView {
    id: list

    signal opened(cardItem card)

    readonly property real side: Math.max(8, (width - 900) / 2)
    clip: true
    topMargin: 8
    bottomMargin: 24
    boundsBehavior: Flickable.StopAtBounds
    keyNavigationEnabled: true
    activeFocusOnTab: true
    currentIndex: -1
    reuseItems: true
    ScrollBar.vertical: ScrollBar {}
    onActiveFocusChanged: if (activeFocus && currentIndex < 0 && count > 0) currentIndex = 0

    Keys.onPressed: event => {
        const row = currentItem as SearchResultRow
        if (row && RowKeys.action(event.key, event.modifiers) === RowKeys.Open) {
            opened(row.card)
            event.accepted = true
        }
    }

    delegate: SearchResultRow {
        id: row
        // The view's margins would not follow a resize: the row centres itself.
        x: (ListView.view as SearchResultList).side
        width: ListView.view.width - 2 * (ListView.view as SearchResultList).side
        keyboardCurrent: ListView.isCurrentItem && ListView.view.activeFocus
        onClicked: {
            ListView.view.currentIndex = row.index;
            (ListView.view as SearchResultList).opened(card)
        }
    }
}
