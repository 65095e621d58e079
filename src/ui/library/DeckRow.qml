import QtQuick
import Mnemara.Ui
import QtQuick.Controls.Material
import QtQuick.Layouts
import Mnemara.State
import Mnemara.Theme

// One deck of the list: the stack symbol, name, description and languages, the card
// count once known, and the deck's menu.
ItemDelegate {
    id: row

    required property string deckId
    required property string name
    required property string description
    required property string language
    required property string translationLanguage
    required property int cardCount
    required property deckItem deck
    required property int index
    property bool selected: false
    // The list's keyboard position (the list holds the focus, not the row).
    property bool keyboardCurrent: false
    // Made when first opened.
    property DeckMenu menu: null
    readonly property themePalette colors: App.theme.palette
    readonly property string summary: {
        const parts = []
        if (description.length > 0)
            parts.push(description)
        const languages = App.actions.deckLanguageSummary(language, translationLanguage, App.l10n.languageCode)
        if (languages.length > 0)
            parts.push(languages)
        return parts.join(" · ")
    }
    signal editRequested()
    signal deleteRequested()
    signal exportRequested()

    function openMenu() {
        if (!menu)
            menu = menuComponent.createObject(row) as DeckMenu
        menu.open()
    }

    objectName: "deckRow_" + name
    implicitHeight: summary.length > 0 ? 72 : 56
    focusPolicy: Qt.NoFocus
    Accessible.role: Accessible.ListItem
    Accessible.name: name
    Accessible.description: summary
    Accessible.selected: selected

    background: Rectangle {
        radius: 12
        color: row.selected ? row.colors.secondaryContainer : "transparent"
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: row.colors.onSurface
            opacity: row.pressed ? 0.10 : row.hovered ? 0.08 : 0
        }
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: "transparent"
            border.width: 2
            border.color: row.colors.secondary
            visible: row.keyboardCurrent
        }
    }
    contentItem: RowLayout {
        spacing: 16
        Icon {
            glyph: row.selected ? Icons.cards : Icons.cardsOutline
            color: row.selected ? row.colors.onSecondaryContainer : row.colors.onSurfaceVariant
        }
        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true
            Label {
                text: row.name
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: App.theme.fonts.bodyLarge.size
                color: row.selected ? row.colors.onSecondaryContainer : row.colors.onSurface
                Layout.fillWidth: true
            }
            Label {
                visible: text.length > 0
                text: row.summary
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: App.theme.fonts.bodyMedium.size
                color: row.colors.onSurfaceVariant
                Layout.fillWidth: true
            }
        }
        Label {
            objectName: "cardCount"
            visible: row.cardCount >= 0
            text: App.l10n.strings.format("cardsCount", { count: row.cardCount })
            font.pixelSize: App.theme.fonts.labelMedium.size
            color: row.colors.onSurfaceVariant
        }
        IconButton {
            objectName: "deckMenuButton"
            glyph: Icons.dotsVertical
            text: App.l10n.strings.format("deckActions", { name: row.name })
            focusPolicy: Qt.NoFocus
            onClicked: row.openMenu()
        }
    }

    Component {
        id: menuComponent
        DeckMenu {}
    }
    Connections {
        target: row.menu
        function onEditChosen() { row.editRequested() }
        function onExportChosen() { row.exportRequested() }
        function onDeleteChosen() { row.deleteRequested() }
    }
}
