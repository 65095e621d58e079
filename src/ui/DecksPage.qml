import QtQuick
import Mnemara.Ui
import Mnemara.L10n
import Mnemara.Theme
import QtQuick.Controls.Material

// Stands in for the deck list until the library screens arrive: the number of decks.
Item {
    id: page
    readonly property catalogueTexts texts: App.l10n.strings

    Column {
        anchors.centerIn: parent
        spacing: 8
        Icon { glyph: Icons.cards; size: 40; color: App.theme.palette.onSurfaceVariant; anchors.horizontalCenter: parent.horizontalCenter }
        Label {
            objectName: "deckCount"
            text: page.texts.decks + ": " + App.product.library.decks.count
            font.pixelSize: App.theme.fonts.titleLarge.size
            color: App.theme.palette.onSurface
            anchors.horizontalCenter: parent.horizontalCenter
        }
    }
}
