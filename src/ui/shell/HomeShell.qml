import QtQuick
import Mnemara.Ui
import QtQuick.Controls.Material
import QtQuick.Layouts
import Mnemara.L10n
import Mnemara.Theme

// The signed-in layout: decks, review and settings, with a bottom bar below 600 logical
// pixels and a rail from 600 (extended from 1200). The three pages stay alive.
Item {
    id: shell

    // The destination shown last time; each one chosen is remembered for the next start.
    property int currentIndex: App.windowMemory.destination
    onCurrentIndexChanged: App.windowMemory.destination = currentIndex
    readonly property catalogueTexts texts: App.l10n.strings
    readonly property themePalette colors: App.theme.palette
    readonly property bool bottomBar: layout.navigation === ShellLayout.BottomBar
    readonly property bool extended: layout.navigation === ShellLayout.ExtendedRail
    // What the window's notice keeps clear of: the bottom bar while it shows.
    readonly property real noticeInset: bottomBar && stack.depth === 1 ? bar.height : 0

    ShellLayout {
        id: layout
        width: shell.width
    }


    function openDeckPage() {
        const page = stack.push(deckPage, { dialogs: libraryDialogs }) as DeckDetailPage
        page.reviewRequested.connect(shell.openReview)
        page.cardEditorRequested.connect(shell.openCardEditor)
    }
    // `cardId` empty: a new card in the deck.
    function openCardEditor(deckId, cardId) {
        const card = App.product.library.selectedCardItem(cardId)
        stack.push(cardEditorPage, { deckId: deckId, card: card })
    }
    // A card found by the search, in the editor.
    function openCardEditorFor(card) {
        stack.push(cardEditorPage, { deckId: card.deckId, card: card })
    }
    function openImport() { stack.push(importPage) }
    // Opened again from a notice while it shows, it stays the one page.
    function openConflicts() {
        if (!(stack.currentItem instanceof ConflictsPage))
            stack.push(conflictsPage)
    }
    function openAdministration() { stack.push(adminPage) }
    function showShortcuts() { shortcutsDialog.open() }
    function openSearch() {
        const page = stack.push(searchPage) as SearchPage
        page.cardEditorRequested.connect(shell.openCardEditorFor)
    }

    // Back to the destinations.
    function closePages() { stack.pop(null) }
    // A window widened past the two-pane width shows the deck beside the list: its own page
    // closes (at once, or when the pages above it close).
    function closeDeckPageWhenWide() {
        if (decks.twoPane && !stack.busy && stack.currentItem instanceof DeckDetailPage)
            stack.pop()
    }
    function openReview(deckId) {
        stack.push(reviewPage, { deckId: deckId })
    }

    LibraryDialogs { id: libraryDialogs }

    // The shell's shortcuts (App.shortcuts has their keys). A key a focused text field uses
    // itself (Ctrl+Z, Ctrl+A…) stays the field's; a modal dialog holds them all back. Over
    // the card editor and the import, whose work a new page or destination would throw
    // away, only Sync, the list and Quit act: those pages close on their own keys.
    function showDestination(index) {
        closePages()
        currentIndex = index
    }
    readonly property bool pageHoldsWork: stack.currentItem instanceof CardEditorPage
                                          || stack.currentItem instanceof ImportPage
    Shortcut {
        sequences: App.shortcuts.sequences("search")
        enabled: !shell.pageHoldsWork
        onActivated: if (!(stack.currentItem instanceof SearchPage)) shell.openSearch()
    }
    Shortcut {
        sequences: App.shortcuts.sequences("newCard")
        // The deck a new card goes to is the one on screen: the list's or the deck page's.
        enabled: !shell.pageHoldsWork && App.product.library.selectedDeck.valid
                 && (stack.depth === 1 ? shell.currentIndex === 0 : stack.currentItem instanceof DeckDetailPage)
        onActivated: shell.openCardEditor(App.product.library.selectedDeck.id, "")
    }
    Shortcut {
        sequences: App.shortcuts.sequences("newDeck")
        enabled: !shell.pageHoldsWork
        onActivated: libraryDialogs.newDeck(shell.Window.activeFocusItem ?? shell)
    }
    Shortcut {
        sequences: App.shortcuts.sequences("import")
        enabled: !shell.pageHoldsWork
        onActivated: shell.openImport()
    }
    Shortcut {
        sequences: App.shortcuts.sequences("sync")
        onActivated: App.product.syncNow()
    }
    Shortcut {
        sequences: App.shortcuts.sequences("decks")
        enabled: !shell.pageHoldsWork
        onActivated: shell.showDestination(0)
    }
    Shortcut {
        sequences: App.shortcuts.sequences("review")
        enabled: !shell.pageHoldsWork
        onActivated: shell.showDestination(1)
    }
    Shortcut {
        sequences: App.shortcuts.sequences("settings")
        enabled: !shell.pageHoldsWork
        onActivated: shell.showDestination(2)
    }
    Shortcut {
        sequences: App.shortcuts.sequences("undoRating")
        // Only with the session on screen: a rating taken back out of sight would surprise.
        enabled: App.product.session.canUndo
                 && (stack.depth === 1 ? shell.currentIndex === 1 : stack.currentItem instanceof ReviewPage)
        onActivated: App.ratingUndo.undo()
    }
    Shortcut {
        sequences: App.shortcuts.sequences("shortcuts")
        onActivated: shell.showShortcuts()
    }
    ShortcutsDialog {
        id: shortcutsDialog
        objectName: "shortcutsDialog"
    }
    // Deleting the deck that is open closes the pages above the shell.
    Connections {
        target: App.actions
        function onSelectedDeckDeleted() { shell.closePages() }
    }
    Connections {
        target: App
        function onConflictsReviewRequested() { shell.openConflicts() }
    }

    // Pages opened on top of the destinations (administration, and the library's pages);
    // the destinations below stay alive.
    StackView {
        id: stack
        objectName: "shellStack"
        anchors.fill: parent
        // After a transition: a page cannot close while another one is closing.
        onBusyChanged: shell.closeDeckPageWhenWide()
        initialItem: Item {
            Rectangle {
                id: rail
                objectName: "navigationRail"
                visible: !shell.bottomBar
                width: shell.extended ? 256 : 80
                height: parent.height
                color: shell.colors.surface
                Column {
                    y: 12
                    spacing: 4
                    NavigationItem {
                        objectName: "rail0"; width: rail.width; extended: shell.extended
                        text: shell.texts.decks; glyph: Icons.cardsOutline; selectedGlyph: Icons.cards
                        selected: shell.currentIndex === 0
                        onClicked: shell.currentIndex = 0
                    }
                    NavigationItem {
                        objectName: "rail1"; width: rail.width; extended: shell.extended
                        text: shell.texts.review; glyph: Icons.school; selectedGlyph: Icons.school
                        selected: shell.currentIndex === 1
                        onClicked: shell.currentIndex = 1
                    }
                    NavigationItem {
                        objectName: "rail2"; width: rail.width; extended: shell.extended
                        text: shell.texts.settings; glyph: Icons.settings; selectedGlyph: Icons.settings
                        selected: shell.currentIndex === 2
                        onClicked: shell.currentIndex = 2
                    }
                }
            }
            Rectangle {
                objectName: "railDivider"
                visible: rail.visible
                x: rail.width
                width: 1
                height: parent.height
                color: shell.colors.outlineVariant
            }

            StackLayout {
                objectName: "pages"
                // Not rail.visible: hidden under a page, the rail counts as invisible too.
                x: shell.bottomBar ? 0 : rail.width + 1
                width: parent.width - x
                height: parent.height - (shell.bottomBar ? bar.height : 0)
                currentIndex: shell.currentIndex

                DecksPage {
                    id: decks
                    objectName: "decksPage"
                    onTwoPaneChanged: shell.closeDeckPageWhenWide()
                    dialogs: libraryDialogs
                    onDeckPageRequested: shell.openDeckPage()
                    onReviewRequested: deckId => shell.openReview(deckId)
                    onCardEditorRequested: (deckId, cardId) => shell.openCardEditor(deckId, cardId)
                    onSearchRequested: shell.openSearch()
                    onImportRequested: shell.openImport()
                    onConflictsRequested: shell.openConflicts()
                }
                ReviewScreen { objectName: "reviewPage" }
                SettingsScreen {
                    objectName: "settingsPage"
                    onOpenAdministration: shell.openAdministration()
                    onShortcutsRequested: shell.showShortcuts()
                }
            }

            Rectangle {
                id: bar
                objectName: "navigationBar"
                visible: shell.bottomBar
                anchors.bottom: parent.bottom
                width: parent.width
                height: 80
                color: shell.colors.surfaceContainer
                Row {
                    anchors.fill: parent
                    NavigationItem {
                        objectName: "bar0"; width: bar.width / 3; height: bar.height
                        text: shell.texts.decks; glyph: Icons.cardsOutline; selectedGlyph: Icons.cards
                        selected: shell.currentIndex === 0
                        onClicked: shell.currentIndex = 0
                    }
                    NavigationItem {
                        objectName: "bar1"; width: bar.width / 3; height: bar.height
                        text: shell.texts.review; glyph: Icons.school; selectedGlyph: Icons.school
                        selected: shell.currentIndex === 1
                        onClicked: shell.currentIndex = 1
                    }
                    NavigationItem {
                        objectName: "bar2"; width: bar.width / 3; height: bar.height
                        text: shell.texts.settings; glyph: Icons.settings; selectedGlyph: Icons.settings
                        selected: shell.currentIndex === 2
                        onClicked: shell.currentIndex = 2
                    }
                }
            }
        }
    }

    Component {
        id: adminPage
        AdminPage { objectName: "adminPage" }
    }
    Component {
        id: deckPage
        DeckDetailPage { objectName: "deckPage" }
    }
    Component {
        id: cardEditorPage
        CardEditorPage { objectName: "cardEditorPage" }
    }
    Component {
        id: importPage
        ImportPage { objectName: "importPage" }
    }
    Component {
        id: searchPage
        SearchPage { objectName: "searchPage" }
    }
    Component {
        id: conflictsPage
        ConflictsPage { objectName: "conflictsPage" }
    }
    Component {
        id: reviewPage
        ReviewPage { objectName: "deckReviewPage" }
    }
}
