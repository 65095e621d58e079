import QtQuick
import Mnemara.Ui
import QtQuick.Controls.Material

// Stands in for the deck list until the library screens arrive: the number of decks.
Item {
    id: page
    readonly property var texts: App.l10n.texts

    Column {
        anchors.centerIn: parent
        spacing: 8
        Icon { glyph: Icons.cards; size: 40; color: App.theme.colors.onSurfaceVariant; anchors.horizontalCenter: parent.horizontalCenter }
        Label {
            objectName: "deckCount"
            text: page.texts.decks + ": " + App.product.library.decks.count
            font.pixelSize: App.theme.type.titleLarge.size
            color: App.theme.colors.onSurface
            anchors.horizontalCenter: parent.horizontalCenter
        }
    }
}
