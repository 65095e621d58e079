import QtQuick
import Mnemara.Ui

// The decks destination: the list alone below 880 logical pixels (a tapped deck opens
// its own page), the list and the selected deck's detail side by side from 880.
Item {
    id: page

    required property LibraryDialogs dialogs
    readonly property bool twoPane: layout.twoPane

    signal deckPageRequested()
    signal searchRequested()
    signal importRequested()
    signal conflictsRequested()
    signal reviewRequested(string deckId)
    signal cardEditorRequested(string deckId, string cardId)

    PaneLayout {
        id: layout
        width: page.width
    }

    DeckListPane {
        id: list
        objectName: "deckListPane"
        width: layout.listWidth
        height: parent.height
        wide: layout.twoPane
        focus: true
        onDeckActivated: deck => {
            App.product.library.selectDeckById(deck.id)
            if (!layout.twoPane)
                page.deckPageRequested()
        }
        onNewDeckRequested: page.dialogs.newDeck(page)
        onEditRequested: deck => page.dialogs.editDeck(deck, page)
        onDeleteRequested: deck => page.dialogs.confirmDeleteDeck(deck, page)
        onExportRequested: deck => page.dialogs.exportDeck(deck, page)
        onSearchRequested: page.searchRequested()
        onImportRequested: page.importRequested()
        onConflictsRequested: page.conflictsRequested()
    }
    Rectangle {
        visible: layout.twoPane
        x: list.width
        width: 1
        height: parent.height
        color: App.theme.palette.outlineVariant
    }
    DeckDetailView {
        objectName: "deckDetailPane"
        visible: layout.twoPane
        x: list.width + 1
        width: parent.width - x
        height: parent.height
        onReviewRequested: deckId => page.reviewRequested(deckId)
        onEditDeckRequested: deck => page.dialogs.editDeck(deck, page)
        onDeleteDeckRequested: deck => page.dialogs.confirmDeleteDeck(deck, page)
        onExportDeckRequested: deck => page.dialogs.exportDeck(deck, page)
        onCardEditorRequested: (deckId, cardId) => page.cardEditorRequested(deckId, cardId)
        onDeleteCardRequested: card => page.dialogs.confirmDeleteCard(card, page)
    }
}
