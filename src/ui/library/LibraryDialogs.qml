import QtQuick
import Mnemara.Ui
import QtQuick.Controls
import QtQuick.Dialogs
import Mnemara.L10n
import Mnemara.State

// The library's dialogs, shared by the decks page and the pages above it: the deck dialog
// and the delete confirmations. `origin` is the page that asked: a failure is only
// reported while it is shown.
Item {
    id: dialogs

    property deckItem pendingDeck
    property cardItem pendingCard
    property Item pendingOrigin
    // Never set: the "no deck" a new deck starts from.
    property deckItem noDeck
    readonly property catalogueTexts texts: App.l10n.strings

    function newDeck(origin) { deckDialog.openFor(noDeck, origin) }
    function editDeck(deck, origin) { deckDialog.openFor(deck, origin) }
    function confirmDeleteDeck(deck, origin) {
        pendingDeck = deck
        pendingOrigin = origin
        deleteDeck.open()
    }
    function exportDeck(deck, origin) {
        pendingDeck = deck
        pendingOrigin = origin
        exportFile.selectedFile = App.actions.exportFileUrl(deck.name)
        exportFile.open()
    }
    function confirmDeleteCard(card, origin) {
        pendingCard = card
        pendingOrigin = origin
        deleteCard.open()
    }

    FileDialog {
        id: exportFile
        objectName: "exportFileDialog"
        fileMode: FileDialog.SaveFile
        defaultSuffix: "json"
        nameFilters: ["JSON (*.json)"]
        title: dialogs.texts.exportDeck
        onAccepted: App.actions.exportDeck(dialogs.pendingDeck, selectedFile, dialogs.pendingOrigin)
    }
    DeckDialog {
        id: deckDialog
        objectName: "deckDialog"
        parent: Overlay.overlay
    }
    ConfirmDialog {
        id: deleteDeck
        objectName: "deleteDeckDialog"
        buttonName: "deleteDeck"
        parent: Overlay.overlay
        title: dialogs.texts.deleteDeck
        message: dialogs.texts.deleteDeckWarning
        cancelText: dialogs.texts.cancel
        confirmText: dialogs.texts.delete_
        confirmVariant: "tonal"
        onAccepted: App.actions.deleteDeck(dialogs.pendingDeck, dialogs.pendingOrigin)
    }
    ConfirmDialog {
        id: deleteCard
        objectName: "deleteCardDialog"
        buttonName: "deleteCard"
        parent: Overlay.overlay
        title: dialogs.texts.deleteCard
        message: dialogs.texts.deleteCardWarning
        cancelText: dialogs.texts.cancel
        confirmText: dialogs.texts.delete_
        confirmVariant: "tonal"
        onAccepted: App.actions.deleteCard(dialogs.pendingCard, dialogs.pendingOrigin)
    }
}
