import QtQuick
import Mnemara.Ui
import QtQuick.Controls.Material
import QtQuick.Layouts
import Mnemara.L10n
import Mnemara.State
import Mnemara.Theme

// The selected deck: title bar with the deck's languages, review and the deck menu; a tab
// with its cards (or their loading and empty states) and the floating "Add card", and a
// tab with its statistics.
FocusScope {
    id: view

    // On its own page (narrow layout): a back button in the title bar.
    property bool showBack: false
    readonly property DeckLibrary library: App.product.library
    readonly property deckItem deck: library.selectedDeck
    readonly property catalogueTexts texts: App.l10n.strings
    readonly property themePalette colors: App.theme.palette
    readonly property bool showStatistics: view.deck.valid && deckTabs.currentIndex === 1
    readonly property string summary: deck.valid ? App.actions.deckLanguageSummary(deck.language, deck.translationLanguage, App.l10n.languageCode) : ""

    signal back()
    signal reviewRequested(string deckId)
    signal editDeckRequested(deckItem deck)
    signal deleteDeckRequested(deckItem deck)
    signal exportDeckRequested(deckItem deck)
    // `cardId` empty: a new card.
    signal cardEditorRequested(string deckId, string cardId)
    signal deleteCardRequested(cardItem card)

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: 64
            spacing: 4
            IconButton {
                objectName: "backButton"
                visible: view.showBack
                glyph: Icons.arrowLeft
                tint: view.colors.onSurface
                text: view.texts.back
                Layout.leftMargin: 4
                onClicked: view.back()
            }
            ColumnLayout {
                visible: view.deck.valid
                spacing: 0
                Layout.fillWidth: true
                Layout.leftMargin: view.showBack ? 4 : 16
                Label {
                    objectName: "deckTitle"
                    text: view.deck.name
                    elide: Text.ElideRight
                    font.pixelSize: App.theme.fonts.titleLarge.size
                    color: view.colors.onSurface
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                    Layout.fillWidth: true
                }
                Label {
                    objectName: "deckLanguages"
                    visible: text.length > 0
                    text: view.summary
                    elide: Text.ElideRight
                    font.pixelSize: App.theme.fonts.labelSmall.size
                    color: view.colors.onSurfaceVariant
                    Layout.fillWidth: true
                }
            }
            Item { visible: !view.deck.valid; Layout.fillWidth: true }
            IconButton {
                objectName: "reviewDeckButton"
                visible: view.deck.valid
                glyph: Icons.school
                text: view.texts.startReview
                onClicked: view.reviewRequested(view.deck.id)
            }
            IconButton {
                objectName: "deckDetailMenuButton"
                visible: view.deck.valid
                glyph: Icons.dotsVertical
                text: App.l10n.strings.format("deckActions", { name: view.deck.name })
                Layout.rightMargin: 4
                onClicked: deckMenu.open()
                Menu {
                    id: deckMenu
                    y: parent.height
                    MenuItem {
                        text: view.texts.editDeck
                        height: 48
                        onTriggered: view.editDeckRequested(view.deck)
                    }
                    MenuItem {
                        text: view.texts.exportDeck
                        height: 48
                        onTriggered: view.exportDeckRequested(view.deck)
                    }
                    MenuItem {
                        text: view.texts.deleteDeck
                        height: 48
                        onTriggered: view.deleteDeckRequested(view.deck)
                    }
                }
            }
        }

        PrimaryTabBar {
            id: deckTabs
            objectName: "deckTabs"
            visible: view.deck.valid
            Layout.fillWidth: true
            PrimaryTab {
                objectName: "cardsTab"
                text: view.texts.statsCardsTab
                onMoveRequested: step => deckTabs.move(step)
            }
            PrimaryTab {
                objectName: "statisticsTab"
                text: view.texts.statistics
                onMoveRequested: step => deckTabs.move(step)
            }
        }

        FocusFlickable {
            id: statisticsView
            objectName: "deckStatistics"
            visible: view.deck.valid && view.showStatistics
            contentHeight: deckStatistics.height + 32
            Layout.fillWidth: true
            Layout.fillHeight: true

            StatisticsBlock {
                id: deckStatistics
                deckId: view.deck.id
                width: statisticsView.width - 32
                x: 16
            }
        }

        Item {
            visible: !view.showStatistics
            Layout.fillWidth: true
            Layout.fillHeight: true

            EmptyStateView {
                objectName: "noDeckSelected"
                visible: !view.deck.valid
                anchors.fill: parent
                glyph: Icons.pointer
                title: view.texts.selectDeck
                message: view.texts.selectDeckMessage
            }
            ListSkeleton {
                objectName: "cardsLoading"
                visible: view.deck.valid && !view.library.cardsLoaded
                anchors.fill: parent
                count: 6
                itemHeight: 72
                loadingLabel: view.texts.loading
            }
            EmptyStateView {
                objectName: "noCards"
                visible: view.deck.valid && view.library.cardsLoaded && view.library.selectedCards.count === 0
                anchors.fill: parent
                glyph: Icons.notePlus
                title: view.texts.noCards
                message: view.texts.noCardsMessage
                action: M3Button {
                    objectName: "emptyAddCard"
                    glyph: Icons.plus
                    text: view.texts.addCard
                    onClicked: view.cardEditorRequested(view.deck.id, "")
                }
            }
            CardListView {
                objectName: "cardList"
                focus: true
                visible: view.deck.valid && view.library.cardsLoaded && view.library.selectedCards.count > 0
                anchors.fill: parent
                onEditRequested: card => view.cardEditorRequested(view.deck.id, card.id)
                onDeleteRequested: card => view.deleteCardRequested(card)
                onSpeakRequested: card => App.speakCard(card)
            }
        }
    }

    Fab {
        objectName: "addCardButton"
        visible: view.deck.valid && !view.showStatistics
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        glyph: Icons.plus
        text: view.texts.addCard
        onClicked: view.cardEditorRequested(view.deck.id, "")
    }
}
