import QtQuick
import Mnemara.Ui
import QtQuick.Controls.Material
import QtQuick.Layouts
import Mnemara.L10n
import Mnemara.State
import Mnemara.Theme

// Creates a card in a deck or edits one: the type, its fields, the tags and, for an
// existing card, its server audio. Opened on top of the shell; Close, Escape or a
// successful save closes it. Ctrl+S and Ctrl+Enter save.
FocusScope {
    id: page

    required property string deckId
    required property cardItem card
    readonly property catalogueTexts texts: App.l10n.strings
    readonly property themePalette colors: App.theme.palette

    function close() {
        if (!editor.saving)
            StackView.view.pop()
    }
    function fieldFor(key) {
        return { front: front.input, back: back.input, word: word.input, sentence: sentence.input,
                 translation: translation.input, definition: definition.input, text: cloze.input }[key]
    }
    function focusFirstField() {
        const shown = editor.shownFields
        if (shown.length > 0)
            page.fieldFor(shown[0]).forceActiveFocus()
    }

    CardEditorModel {
        id: editor
        product: App.product
        l10n: App.l10n
        notices: App.notices
        onSaved: page.StackView.view.pop()
        onGone: page.StackView.view.pop()
        onFocusRequested: key => page.fieldFor(key).forceActiveFocus()
    }
    Component.onCompleted: editor.open(deckId, card)
    StackView.onActivated: focusFirstField()
    Keys.onEscapePressed: close()
    Shortcut {
        sequences: ["Ctrl+S", "Ctrl+Return", "Ctrl+Enter"]
        enabled: page.activeFocus
        onActivated: editor.save()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: 64
            spacing: 4
            IconButton {
                objectName: "closeEditorButton"
                glyph: Icons.close
                tint: page.colors.onSurface
                text: page.texts.close
                enabled: !editor.saving
                Layout.leftMargin: 4
                onClicked: page.close()
            }
            Label {
                text: editor.isNew ? page.texts.newCard : page.texts.editCard
                elide: Text.ElideRight
                font.pixelSize: App.theme.fonts.titleLarge.size
                color: page.colors.onSurface
                Accessible.role: Accessible.Heading
                Accessible.name: text
                Layout.fillWidth: true
                Layout.leftMargin: 4
            }
            M3Button {
                objectName: "saveCardButton"
                text: editor.isNew ? page.texts.create : page.texts.save
                busy: editor.saving
                enabled: !editor.saving
                Layout.rightMargin: 8
                onClicked: editor.save()
            }
        }

        FocusFlickable {
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentHeight: body.implicitHeight + 16 + 48

            ColumnLayout {
                id: body
                y: 16
                width: Math.min(640, page.width - 32)
                x: (page.width - width) / 2
                spacing: 12

                Label {
                    text: page.texts.cardType
                    font.pixelSize: App.theme.fonts.bodySmall.size
                    color: page.colors.onSurfaceVariant
                    Layout.leftMargin: 4
                }
                ComboBox {
                    id: typeBox
                    objectName: "cardTypeBox"
                    Layout.fillWidth: true
                    textRole: "label"
                    valueRole: "value"
                    model: editor.typeOptions
                    currentIndex: indexOfValue(editor.type)
                    implicitHeight: 56
                    Accessible.name: page.texts.cardType
                    background: Rectangle {
                        radius: 4
                        color: "transparent"
                        border.width: typeBox.activeFocus ? 2 : 1
                        border.color: typeBox.activeFocus ? page.colors.primary : page.colors.outline
                    }
                    onActivated: editor.type = currentValue
                }

                OutlinedField {
                    id: front
                    objectName: "frontField"
                    visible: editor.shown.front
                    label: page.texts.front
                    text: editor.front
                    errorText: editor.errors.front
                    Layout.fillWidth: true
                    Layout.topMargin: 4
                    onTextChanged: editor.front = text
                }
                OutlinedField {
                    id: back
                    objectName: "backField"
                    visible: editor.shown.back
                    label: page.texts.back
                    text: editor.back
                    errorText: editor.errors.back
                    Layout.fillWidth: true
                    onTextChanged: editor.back = text
                }
                OutlinedField {
                    id: word
                    objectName: "wordField"
                    visible: editor.shown.word
                    label: page.texts.word
                    text: editor.word
                    errorText: editor.errors.word
                    Layout.fillWidth: true
                    Layout.topMargin: 4
                    onTextChanged: editor.word = text
                }
                OutlinedArea {
                    id: sentence
                    objectName: "sentenceField"
                    visible: editor.shown.sentence
                    label: page.texts.sentence
                    text: editor.sentence
                    minLines: 2
                    maxLines: 4
                    errorText: editor.errors.sentence
                    Layout.fillWidth: true
                    onTextChanged: editor.sentence = text
                }
                OutlinedField {
                    id: translation
                    objectName: "translationField"
                    visible: editor.shown.translation
                    label: page.texts.translation
                    supportingText: page.texts.optionalField
                    text: editor.translation
                    Layout.fillWidth: true
                    onTextChanged: editor.translation = text
                }
                OutlinedField {
                    id: definition
                    objectName: "definitionField"
                    visible: editor.shown.definition
                    label: page.texts.definition
                    supportingText: page.texts.optionalField
                    text: editor.definition
                    Layout.fillWidth: true
                    onTextChanged: editor.definition = text
                }
                OutlinedArea {
                    id: cloze
                    objectName: "clozeField"
                    visible: editor.shown.text
                    label: page.texts.clozeText
                    supportingText: page.texts.clozeHint
                    text: editor.text
                    minLines: 3
                    maxLines: 6
                    errorText: editor.errors.text
                    Layout.fillWidth: true
                    Layout.topMargin: 4
                    onTextChanged: editor.text = text
                }
                OutlinedField {
                    objectName: "tagsField"
                    label: page.texts.tags
                    supportingText: page.texts.tagsHint
                    text: editor.tags
                    Layout.fillWidth: true
                    onTextChanged: editor.tags = text
                }

                RowLayout {
                    visible: !editor.isNew
                    spacing: 8
                    Layout.topMargin: 12
                    M3Button {
                        objectName: "generateAudioButton"
                        variant: "outlined"
                        text: page.texts.generateAudio
                        glyph: Icons.waveform
                        busy: editor.audioStatus === "pending"
                        enabled: editor.audioStatus !== "pending"
                        onClicked: editor.generateAudio()
                    }
                    IconButton {
                        objectName: "editorPlayButton"
                        visible: editor.audioStatus === "ready"
                        glyph: Icons.play
                        text: App.audioLoading ? page.texts.loading : page.texts.playAudio
                        onClicked: App.playCardAudio(editor.cardId, editor.mediaId, page)
                    }
                }
                RowLayout {
                    visible: editor.audioStatusText.length > 0
                    spacing: 8
                    Icon {
                        glyph: editor.audioStatus === "pending" ? Icons.hourglass : Icons.alertCircle
                        size: 18
                        color: editor.audioStatus === "pending" ? page.colors.onSurfaceVariant : page.colors.error
                    }
                    Label {
                        objectName: "audioStatusLine"
                        text: editor.audioStatusText
                        wrapMode: Text.Wrap
                        font.pixelSize: App.theme.fonts.bodyMedium.size
                        color: editor.audioStatus === "pending" ? page.colors.onSurfaceVariant : page.colors.error
                        Layout.fillWidth: true
                    }
                }
            }
        }
    }
}
