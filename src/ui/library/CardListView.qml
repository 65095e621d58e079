import QtQuick
import Mnemara.Ui
import QtQuick.Controls.Material
import Mnemara.State

// The selected deck's cards, newest change first, at most 900 wide and centred. The list
// takes the focus: Up and Down move, Enter edits, the menu key opens the card's menu,
// Delete asks to delete it, S speaks it.
ListView {
    id: list

    signal editRequested(cardItem card)
    signal deleteRequested(cardItem card)
    signal speakRequested(cardItem card)

    readonly property real side: Math.max(8, (width - 900) / 2)
    clip: true
    topMargin: 8
    bottomMargin: 96
    boundsBehavior: Flickable.StopAtBounds
    keyNavigationEnabled: true
    activeFocusOnTab: true
    currentIndex: -1
    reuseItems: true
    ScrollBar.vertical: ScrollBar {}
    model: App.product.library.selectedCards
    onActiveFocusChanged: if (activeFocus && currentIndex < 0 && count > 0) currentIndex = 0

    Keys.onPressed: event => {
        const row = currentItem as CardRow
        if (!row)
            return
        const action = RowKeys.action(event.key, event.modifiers)
        if (action === RowKeys.Open)
            editRequested(row.card)
        else if (action === RowKeys.Menu)
            row.openMenu()
        else if (action === RowKeys.Delete)
            deleteRequested(row.card)
        else if (action === RowKeys.Speak)
            speakRequested(row.card)
        event.accepted = action !== RowKeys.None
    }

    delegate: CardRow {
        id: row
        // The view's margins would not follow a resize: the row centres itself.
        x: (ListView.view as CardListView).side
        width: ListView.view.width - 2 * (ListView.view as CardListView).side
        keyboardCurrent: ListView.isCurrentItem && ListView.view.activeFocus
        onEditRequested: {
            ListView.view.currentIndex = row.index;
            (ListView.view as CardListView).editRequested(card)
        }
        onDeleteRequested: (ListView.view as CardListView).deleteRequested(card)
        onSpeakRequested: (ListView.view as CardListView).speakRequested(card)
        Rectangle {
            visible: row.index > 0
            x: 16
            width: parent.width - 32
            height: 1
            color: App.theme.palette.outlineVariant
        }
    }
}
