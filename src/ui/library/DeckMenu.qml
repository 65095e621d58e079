import QtQuick
import Mnemara.Ui
import QtQuick.Controls.Material

// A deck row's menu: edit, export, delete, below the row's right end. Made when first
// opened (DeckRow), like a card row's.
Menu {
    id: menu

    signal editChosen()
    signal exportChosen()
    signal deleteChosen()

    x: parent ? parent.width - width : 0
    y: parent ? parent.height : 0
    MenuItem {
        objectName: "editDeckItem"
        text: App.l10n.strings.editDeck
        height: 48
        onTriggered: menu.editChosen()
    }
    MenuItem {
        objectName: "exportDeckItem"
        text: App.l10n.strings.exportDeck
        height: 48
        onTriggered: menu.exportChosen()
    }
    MenuItem {
        objectName: "deleteDeckItem"
        text: App.l10n.strings.deleteDeck
        height: 48
        onTriggered: menu.deleteChosen()
    }
}
