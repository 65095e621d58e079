import QtQuick
import Mnemara.Ui
import QtQuick.Controls.Material
import QtQuick.Layouts
import Mnemara.L10n
import Mnemara.State
import Mnemara.Theme

// Finds cards across every deck by text and tags. The field searches 200 ms after the last
// key (Enter at once); a tag chip searches at once. A result opens the card editor; coming
// back reloads the tags and searches again, so edits and deletions show.
FocusScope {
    id: page

    readonly property catalogueTexts texts: App.l10n.strings
    readonly property themePalette colors: App.theme.palette
    property bool editing: false
    signal cardEditorRequested(cardItem card)

    function close() { StackView.view.pop() }
    function openResult(card) {
        editing = true
        cardEditorRequested(card)
    }

    SearchModel {
        id: search
        product: App.product
        onSearchFailed: App.notices.showFailure(page.texts.actionFailed)
    }
    StackView.onActivated: {
        field.input.forceActiveFocus()
        if (editing) {
            editing = false
            search.refresh()
        }
    }
    Keys.onEscapePressed: close()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: 72
            spacing: 4
            IconButton {
                objectName: "backButton"
                glyph: Icons.arrowLeft
                tint: page.colors.onSurface
                text: page.texts.back
                Layout.leftMargin: 4
                onClicked: page.close()
            }
            OutlinedField {
                id: field
                objectName: "searchField"
                Layout.fillWidth: true
                Layout.rightMargin: 16
                placeholderText: page.texts.searchHint
                leadingGlyph: Icons.magnify
                text: search.query
                onTextChanged: search.query = text
                onSubmitted: search.submit()
                trailing: IconButton {
                    objectName: "clearQueryButton"
                    visible: field.text.length > 0
                    glyph: Icons.close
                    text: page.texts.clearSearch
                    focusPolicy: Qt.NoFocus
                    onClicked: {
                        search.clearQuery()
                        field.input.forceActiveFocus()
                    }
                }
            }
        }

        ColumnLayout {
            visible: search.tags.count > 0
            spacing: 4
            Layout.fillWidth: true
            RowLayout {
                Layout.leftMargin: 16
                Layout.rightMargin: 8
                Label {
                    text: page.texts.filterByTag
                    font.pixelSize: App.theme.fonts.labelMedium.size
                    color: page.colors.onSurfaceVariant
                    Layout.fillWidth: true
                }
                M3Button {
                    objectName: "clearTagFilters"
                    visible: search.selectedTags.length > 0
                    variant: "text"
                    text: page.texts.clearFilters
                    onClicked: {
                        search.clearAll()
                        field.input.forceActiveFocus()
                    }
                }
            }
            TagChipRow {
                objectName: "tagChips"
                Layout.fillWidth: true
                Layout.preferredHeight: 40
                model: search.tags
                onToggled: tagLower => search.toggleTag(tagLower)
            }
            Divider { Layout.topMargin: 4; Layout.bottomMargin: 0 }
        }

        Label {
            objectName: "resultsFound"
            visible: search.phase === SearchModel.Done && search.results.count > 0
            text: App.l10n.strings.format("resultsFound", { count: search.results.count })
            font.pixelSize: App.theme.fonts.labelLarge.size
            color: page.colors.onSurfaceVariant
            Layout.leftMargin: 16
            Layout.topMargin: 8
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            EmptyStateView {
                objectName: "searchStart"
                visible: search.phase === SearchModel.Idle
                anchors.fill: parent
                glyph: Icons.magnify
                title: page.texts.searchStart
                message: page.texts.searchStartMessage
            }
            ListSkeleton {
                objectName: "searching"
                visible: search.phase === SearchModel.Searching
                anchors.fill: parent
                count: 4
                itemHeight: 72
                loadingLabel: page.texts.loading
            }
            EmptyStateView {
                objectName: "noResults"
                visible: search.phase === SearchModel.Done && search.results.count === 0
                anchors.fill: parent
                glyph: Icons.filterRemove
                title: search.lastQuery.length > 0 ? App.l10n.strings.format("noResultsFor", { query: search.lastQuery })
                                                    : page.texts.noResultsWithFilters
                message: search.selectedTags.length === 0 ? page.texts.noResultsMessage : page.texts.noResultsFilters
                action: M3Button {
                    objectName: "noResultsClear"
                    variant: "outlined"
                    glyph: Icons.close
                    text: search.selectedTags.length === 0 ? page.texts.clearSearch : page.texts.clearFilters
                    // The button goes with the view: the field takes the keyboard.
                    onClicked: {
                        search.clearAll()
                        field.input.forceActiveFocus()
                    }
                }
            }
            SearchResultList {
                objectName: "searchResults"
                visible: search.phase === SearchModel.Done && search.results.count > 0
                anchors.fill: parent
                model: search.results
                onOpened: card => page.openResult(card)
            }
        }
    }
}
