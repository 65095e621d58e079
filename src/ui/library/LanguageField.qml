import QtQuick
import Mnemara.Ui
import QtQuick.Controls.Material
import QtQuick.Layouts

// A language tag with suggestions from the language catalogue while it has the focus.
// Up and Down move through the suggestions; Enter takes the highlighted one and then
// submits; the line under the field names the typed language.
OutlinedField {
    id: field

    signal submit()

    maximumLength: suggestions.maxLength
    placeholderText: App.l10n.strings.languageHint
    supportingText: suggestions.supportingText

    LanguageSuggestions {
        id: suggestions
        l10n: App.l10n
        text: field.text
    }

    trailing: IconButton {
        objectName: field.objectName + "Clear"
        visible: suggestions.tag.length > 0
        glyph: Icons.close
        text: App.l10n.strings.clearLanguage
        focusPolicy: Qt.NoFocus
        onClicked: {
            field.text = ""
            field.input.forceActiveFocus()
        }
    }

    Connections {
        target: field.input
        function onActiveFocusChanged() {
            if (field.input.activeFocus)
                panel.open()
            else
                panel.close()
        }
        function onTextEdited() {
            if (field.input.activeFocus && !panel.visible)
                panel.open()
        }
    }
    // The first Escape closes the suggestions; the next one reaches the dialog.
    suggesting: panel.visible
    onMoveRequested: step => suggestions.moveHighlight(step)
    onDismissRequested: panel.close()
    onSubmitted: {
        const code = suggestions.highlightedCode()
        if (panel.visible && code.length > 0)
            field.text = code
        panel.close()
        field.submit()
    }

    Popup {
        id: panel
        objectName: field.objectName + "Suggestions"
        parent: field.input
        y: field.input.height + 4
        width: Math.min(420, field.input.width)
        height: Math.min(280, list.contentHeight + 16)
        contentHeight: list.contentHeight
        padding: 0
        topPadding: 8
        bottomPadding: 8
        // The field keeps the keyboard; clicks outside close the panel.
        focus: false
        closePolicy: Popup.CloseOnPressOutsideParent
        visible: false
        background: Rectangle {
            radius: 8
            color: App.theme.palette.surfaceContainer
            border.width: 1
            border.color: App.theme.palette.outlineVariant
        }
        ListView {
            id: list
            objectName: field.objectName + "SuggestionList"
            anchors.fill: parent
            clip: true
            model: suggestions
            currentIndex: suggestions.highlighted
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}
            delegate: ItemDelegate {
                id: entry
                required property string code
                required property string name
                required property int index
                objectName: "suggestion_" + code
                width: ListView.view.width
                height: 40
                focusPolicy: Qt.NoFocus
                highlighted: ListView.isCurrentItem
                Accessible.name: name + " " + code
                contentItem: RowLayout {
                    spacing: 8
                    Label {
                        text: entry.name
                        elide: Text.ElideRight
                        color: App.theme.palette.onSurface
                        font.pixelSize: App.theme.fonts.bodyMedium.size
                        Layout.fillWidth: true
                    }
                    Label {
                        text: entry.code
                        color: App.theme.palette.onSurfaceVariant
                        font.pixelSize: App.theme.fonts.labelMedium.size
                    }
                }
                onClicked: (ListView.view.model as LanguageSuggestions).choose(index)
            }
        }
    }

    Connections {
        target: suggestions
        function onChosen(code) {
            field.text = code
            panel.close()
        }
    }
}
