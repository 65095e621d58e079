import QtQuick
import Mnemara.Ui
import QtQuick.Controls

// The selected deck on a page of its own (narrow windows), opened on top of the shell.
// Back or Escape closes it; the selection stays.
FocusScope {
    id: page

    required property LibraryDialogs dialogs
    signal reviewRequested(string deckId)
    signal cardEditorRequested(string deckId, string cardId)

    function close() { StackView.view.pop() }

    StackView.onActivated: forceActiveFocus()
    Keys.onEscapePressed: close()

    DeckDetailView {
        anchors.fill: parent
        focus: true
        showBack: true
        onBack: page.close()
        onReviewRequested: deckId => page.reviewRequested(deckId)
        onEditDeckRequested: deck => page.dialogs.editDeck(deck, page)
        onDeleteDeckRequested: deck => page.dialogs.confirmDeleteDeck(deck, page)
        onExportDeckRequested: deck => page.dialogs.exportDeck(deck, page)
        onCardEditorRequested: (deckId, cardId) => page.cardEditorRequested(deckId, cardId)
        onDeleteCardRequested: card => page.dialogs.confirmDeleteCard(card, page)
    }
}
