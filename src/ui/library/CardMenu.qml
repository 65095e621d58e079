import QtQuick
import Mnemara.Ui
import QtQuick.Controls.Material

// A card row's menu: edit, speak, delete, below the row's right end. A row makes it when
// first opened (CardRow): a deck's list makes a row for every card shown.
Menu {
    id: menu

    signal editChosen()
    signal speakChosen()
    signal deleteChosen()

    x: parent ? parent.width - width : 0
    y: parent ? parent.height : 0
    MenuItem {
        objectName: "editCardItem"
        text: App.l10n.strings.editCard
        height: 48
        onTriggered: menu.editChosen()
    }
    MenuItem {
        objectName: "speakCardItem"
        text: App.l10n.strings.speak
        height: 48
        onTriggered: menu.speakChosen()
    }
    MenuItem {
        objectName: "deleteCardItem"
        text: App.l10n.strings.deleteCard
        height: 48
        onTriggered: menu.deleteChosen()
    }
}
