import QtQuick
import Mnemara.Ui
import QtQuick.Controls.Material
import QtQuick.Layouts
import Mnemara.L10n
import Mnemara.State
import Mnemara.Theme

// The list side of the decks page: title bar, the sync banners, the language filter, the
// decks (or their loading and empty states) and the floating "New deck" button.
Item {
    id: pane

    // Beside the detail pane: the selected deck is highlighted.
    property bool wide: false
    readonly property DeckLibrary library: App.product.library
    readonly property catalogueTexts texts: App.l10n.strings
    readonly property themePalette colors: App.theme.palette
    property alias list: decks

    signal deckActivated(deckItem deck)
    signal newDeckRequested()
    signal editRequested(deckItem deck)
    signal deleteRequested(deckItem deck)
    signal exportRequested(deckItem deck)
    signal searchRequested()
    signal importRequested()
    signal conflictsRequested()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        TopAppBar {
            title: pane.texts.decks
            Layout.fillWidth: true
            IconButton {
                objectName: "searchButton"
                glyph: Icons.magnify
                text: pane.texts.search
                shortcutKeys: App.shortcuts.keys("search")
                onClicked: pane.searchRequested()
            }
            SyncAction {}
            IconButton {
                objectName: "moreButton"
                glyph: Icons.dotsVertical
                text: pane.texts.moreActions
                onClicked: more.open()
                Menu {
                    id: more
                    y: parent.height
                    MenuItem {
                        objectName: "importItem"
                        text: pane.texts.importJson
                        height: 48
                        onTriggered: pane.importRequested()
                    }
                    MenuItem {
                        objectName: "conflictsItem"
                        text: pane.texts.conflictsTitle
                        // Only while any are kept: a hidden item keeps no height in the menu.
                        visible: App.product.conflicts.count > 0
                        height: visible ? 48 : 0
                        onTriggered: pane.conflictsRequested()
                    }
                }
            }
        }
        Banner {
            objectName: "syncFailedBanner"
            visible: App.product.status.lastSyncFailed
            color: pane.colors.secondaryContainer
            foreground: pane.colors.onSecondaryContainer
            glyph: Icons.cloudOff
            message: pane.texts.syncFailed
            actionText: pane.texts.syncNow
            onAction: App.product.syncNow()
            Layout.fillWidth: true
        }
        Banner {
            objectName: "failedChangesBanner"
            visible: App.product.status.failedCount > 0
            color: pane.colors.errorContainer
            foreground: pane.colors.onErrorContainer
            glyph: Icons.syncAlert
            message: App.l10n.strings.format("changesFailedToSync", { count: App.product.status.failedCount })
            actionText: pane.texts.retrySync
            onAction: App.actions.retryFailedChanges()
            Layout.fillWidth: true
        }
        Banner {
            objectName: "conflictsBanner"
            visible: App.product.conflicts.count > 0
            color: pane.colors.tertiaryContainer
            foreground: pane.colors.onTertiaryContainer
            glyph: Icons.history
            message: App.l10n.strings.format("changesReplaced", { count: App.product.conflicts.count })
            actionText: pane.texts.reviewConflicts
            onAction: pane.conflictsRequested()
            Layout.fillWidth: true
        }
        DeckLanguageFilterBar {
            objectName: "languageFilterBar"
            visible: pane.library.deckLanguages.count > 1
            Layout.fillWidth: true
            Layout.topMargin: 4
        }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            ListSkeleton {
                objectName: "decksLoading"
                visible: !pane.library.decksLoaded
                anchors.fill: parent
                count: 5
                itemHeight: 72
                loadingLabel: pane.texts.loading
            }
            EmptyStateView {
                objectName: "noDecks"
                visible: pane.library.decksLoaded && pane.library.decks.count === 0
                anchors.fill: parent
                glyph: Icons.cards
                title: pane.texts.noDecks
                message: pane.texts.noDecksMessage
                action: M3Button {
                    objectName: "emptyNewDeck"
                    glyph: Icons.plus
                    text: pane.texts.newDeck
                    onClicked: pane.newDeckRequested()
                }
            }
            EmptyStateView {
                objectName: "noDecksForLanguage"
                visible: pane.library.decksLoaded && pane.library.decks.count > 0 && pane.library.visibleDecks.count === 0
                anchors.fill: parent
                glyph: Icons.filterRemove
                title: pane.texts.noDecksForLanguage
                message: pane.texts.noResultsFilters
                action: M3Button {
                    objectName: "emptyClearFilters"
                    glyph: Icons.close
                    variant: "outlined"
                    text: pane.texts.clearFilters
                    onClicked: pane.library.clearDeckLanguageFilter()
                }
            }
            DeckListView {
                id: decks
                objectName: "deckList"
                visible: pane.library.decksLoaded && pane.library.visibleDecks.count > 0
                anchors.fill: parent
                selectedId: pane.wide && pane.library.selectedDeck.valid ? pane.library.selectedDeck.id : ""
                onActivated: deck => pane.deckActivated(deck)
                onEditRequested: deck => pane.editRequested(deck)
                onDeleteRequested: deck => pane.deleteRequested(deck)
                onExportRequested: deck => pane.exportRequested(deck)
            }
        }
    }

    Fab {
        objectName: "newDeckButton"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        glyph: Icons.plus
        text: pane.texts.newDeck
        onClicked: pane.newDeckRequested()
    }
}
