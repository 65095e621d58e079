import QtQuick
import Mnemara.Ui
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Mnemara.L10n
import Mnemara.State
import Mnemara.Theme

// Creates a deck or edits one: name, description and the two languages. The input is
// checked before the dialog closes; the save runs after it closed, and a failure shows
// a notice with Retry on the page that opened the dialog. A click outside closes it only
// while nothing was typed; otherwise it asks before the typing is lost.
Dialog {
    id: dialog

    property deckItem deck
    property Item origin
    readonly property bool editing: deck.valid
    // The texts the dialog opened with.
    property var openedWith: ["", "", "", ""]
    readonly property bool changed: name.text !== openedWith[0] || description.text !== openedWith[1]
                                    || language.text !== openedWith[2] || translation.text !== openedWith[3]
    // Where the focus was when the question came up.
    property Item focusBeforeQuestion
    // The window's overlay, where the question shows.
    readonly property Item windowOverlay: Overlay.overlay
    // Set by the submission that closes the dialog: a second click while it closes does
    // nothing.
    property bool busy: false
    readonly property catalogueTexts texts: App.l10n.strings
    readonly property themePalette colors: App.theme.palette

    function openFor(existing, from) {
        deck = existing
        origin = from
        name.text = existing.valid ? existing.name : ""
        description.text = existing.valid ? existing.description : ""
        language.text = existing.valid ? existing.language : ""
        translation.text = existing.valid ? existing.translationLanguage : ""
        openedWith = [name.text, description.text, language.text, translation.text]
        busy = false
        checks.clear()
        open()
        name.input.forceActiveFocus()
    }

    function submit() {
        if (busy)
            return
        const first = checks.check(name.text, language.text, translation.text)
        if (first === DeckDialogModel.Name) {
            name.input.forceActiveFocus()
        } else if (first === DeckDialogModel.Language) {
            language.input.forceActiveFocus()
        } else if (first === DeckDialogModel.TranslationLanguage) {
            translation.input.forceActiveFocus()
        } else {
            busy = true
            close()
            App.actions.saveDeck(deck, name.text, description.text, language.text, translation.text, origin)
        }
    }

    DeckDialogModel {
        id: checks
        l10n: App.l10n
    }

    anchors.centerIn: parent
    modal: true
    Overlay.modal: Rectangle { color: App.theme.palette.modalScrim }
    padding: 24
    topPadding: 0
    width: Math.min(420 + 48, (parent ? parent.width : 468) - 32)
    height: Math.min(implicitHeight, (parent ? parent.height : 720) - 32)
    closePolicy: changed ? Popup.CloseOnEscape : Popup.CloseOnEscape | Popup.CloseOnPressOutside

    // A press outside every popup (not one on the dialog or its suggestions) asks before
    // the typing is lost.
    OutsidePress {
        item: dialog.contentItem
        enabled: dialog.visible && dialog.changed && !dialog.busy && !discardQuestion.visible
        onPressedOutside: {
            dialog.focusBeforeQuestion = dialog.Window.activeFocusItem
            discardQuestion.open()
        }
    }
    ConfirmDialog {
        id: discardQuestion
        objectName: "discardChanges"
        parent: dialog.windowOverlay
        title: dialog.texts.discardChangesTitle
        message: dialog.texts.discardChangesMessage
        cancelText: dialog.texts.keepEditing
        confirmText: dialog.texts.discard
        onAccepted: dialog.close()
        onRejected: if (dialog.focusBeforeQuestion) dialog.focusBeforeQuestion.forceActiveFocus()
    }
    title: editing ? texts.editDeck : texts.newDeck

    background: Rectangle {
        radius: 28
        color: dialog.colors.surfaceContainerHigh
    }
    header: Label {
        text: dialog.title
        padding: 24
        bottomPadding: 16
        font.pixelSize: App.theme.fonts.headlineSmall.size
        color: dialog.colors.onSurface
        Accessible.role: Accessible.Heading
    }
    contentHeight: fields.implicitHeight
    Flickable {
        anchors.fill: parent
        contentHeight: fields.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ColumnLayout {
            id: fields
            width: parent.width
            spacing: 12
            OutlinedField {
                id: name
                objectName: "deckNameField"
                label: dialog.texts.deckName
                errorText: checks.nameError
                maximumLength: checks.maxNameLength
                counter: true
                Layout.fillWidth: true
                onSubmitted: dialog.submit()
            }
            OutlinedField {
                id: description
                objectName: "deckDescriptionField"
                label: dialog.texts.deckDescription
                Layout.fillWidth: true
                onSubmitted: dialog.submit()
            }
            LanguageField {
                id: language
                objectName: "deckLanguageField"
                label: dialog.texts.deckLanguage
                errorText: checks.languageError
                Layout.fillWidth: true
                onSubmit: dialog.submit()
            }
            LanguageField {
                id: translation
                objectName: "deckTranslationField"
                label: dialog.texts.deckTranslationLanguage
                errorText: checks.translationLanguageError
                Layout.fillWidth: true
                onSubmit: dialog.submit()
            }
        }
    }
    footer: RowLayout {
        spacing: 8
        Item { Layout.fillWidth: true }
        M3Button {
            objectName: "deckDialogCancel"
            variant: "text"
            text: dialog.texts.cancel
            Layout.bottomMargin: 24
            onClicked: dialog.close()
        }
        M3Button {
            objectName: "deckDialogSave"
            text: dialog.editing ? dialog.texts.save : dialog.texts.create
            enabled: !dialog.busy
            Layout.rightMargin: 24
            Layout.bottomMargin: 24
            onClicked: dialog.submit()
        }
    }
}
