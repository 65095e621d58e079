import QtQuick
import Mnemara.Ui
import QtQuick.Controls.Material
import Mnemara.State

// The visible decks as rows with dividers between them; room below the last row for the
// floating button. The list takes the focus: Up and Down move through the rows, Enter
// opens one, the menu key (or Shift+F10) opens its menu, Delete asks to delete it.
ListView {
    id: list

    property string selectedId
    signal activated(deckItem deck)
    signal editRequested(deckItem deck)
    signal deleteRequested(deckItem deck)
    signal exportRequested(deckItem deck)

    clip: true
    topMargin: 8
    bottomMargin: 96
    leftMargin: 8
    rightMargin: 8
    boundsBehavior: Flickable.StopAtBounds
    keyNavigationEnabled: true
    activeFocusOnTab: true
    currentIndex: -1
    ScrollBar.vertical: ScrollBar {}
    model: App.product.library.visibleDecks
    onActiveFocusChanged: if (activeFocus && currentIndex < 0 && count > 0) currentIndex = 0

    Keys.onPressed: event => {
        const row = currentItem as DeckRow
        if (!row)
            return
        const action = RowKeys.action(event.key, event.modifiers)
        if (action === RowKeys.Open)
            activated(row.deck)
        else if (action === RowKeys.Menu)
            row.openMenu()
        else if (action === RowKeys.Delete)
            deleteRequested(row.deck)
        event.accepted = action === RowKeys.Open || action === RowKeys.Menu || action === RowKeys.Delete
    }

    delegate: DeckRow {
        id: row
        width: ListView.view.width - 16
        selected: deckId === (ListView.view as DeckListView).selectedId
        keyboardCurrent: ListView.isCurrentItem && ListView.view.activeFocus
        onClicked: {
            ListView.view.currentIndex = row.index;
            (ListView.view as DeckListView).activated(deck)
        }
        onEditRequested: (ListView.view as DeckListView).editRequested(deck)
        onDeleteRequested: (ListView.view as DeckListView).deleteRequested(deck)
        onExportRequested: (ListView.view as DeckListView).exportRequested(deck)
        Rectangle {
            visible: row.index > 0
            x: 16
            width: parent.width - 32
            height: 1
            color: App.theme.palette.outlineVariant
        }
    }
}
