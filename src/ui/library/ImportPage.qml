import QtQuick
import Mnemara.Ui
import QtQuick.Controls.Material
import QtQuick.Layouts
import Mnemara.L10n
import Mnemara.Theme

// Turns a chatbot's JSON into a deck with cards: the source on one side, a live preview on
// the other (stacked below 880 pixels), then a result page. Close or Escape leaves.
FocusScope {
    id: page

    readonly property catalogueTexts texts: App.l10n.strings
    readonly property themePalette colors: App.theme.palette

    function close() {
        if (!importer.importing)
            StackView.view.pop()
    }

    ImportModel {
        id: importer
        product: App.product
        l10n: App.l10n
        notices: App.notices
    }
    PaneLayout {
        id: layout
        width: page.width
        listShare: 0.34
        minListWidth: 320
        maxListWidth: 460
    }
    StackView.onActivated: source.forceActiveFocus()
    Keys.onEscapePressed: close()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: 64
            spacing: 4
            IconButton {
                objectName: "closeImportButton"
                glyph: Icons.close
                tint: page.colors.onSurface
                text: page.texts.close
                enabled: !importer.importing
                Layout.leftMargin: 4
                onClicked: page.close()
            }
            Label {
                text: page.texts.importJson
                elide: Text.ElideRight
                font.pixelSize: App.theme.fonts.titleLarge.size
                color: page.colors.onSurface
                Accessible.role: Accessible.Heading
                Accessible.name: text
                Layout.fillWidth: true
                Layout.leftMargin: 4
            }
            M3Button {
                objectName: "importButton"
                visible: !importer.finished
                text: page.texts.importAction
                busy: importer.importing
                enabled: importer.canImport
                Layout.rightMargin: 8
                onClicked: importer.importNow()
            }
            M3Button {
                objectName: "importDoneButton"
                visible: importer.finished
                text: page.texts.importDone
                Layout.rightMargin: 8
                onClicked: {
                    importer.finish()
                    page.close()
                }
            }
        }

        // A long import: how far it is, under the title bar.
        ColumnLayout {
            objectName: "importProgress"
            visible: importer.importing && importer.progressText !== ""
            spacing: 8
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Label {
                text: importer.progressText
                color: page.colors.onSurfaceVariant
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            ProgressBar {
                value: importer.progress
                Layout.fillWidth: true
                Accessible.name: importer.progressText
            }
        }

        // The workspace: source and preview.
        GridLayout {
            // Stacked: the preview keeps two fifths of the page below the title bar, given
            // outright (the pasted text's own height would otherwise push it out of sight).
            id: workspace
            readonly property real stackedPreviewHeight: Math.round((page.height - 64) * 0.4)
            visible: !importer.finished
            flow: layout.twoPane ? GridLayout.LeftToRight : GridLayout.TopToBottom
            rowSpacing: 0
            columnSpacing: 0
            Layout.fillWidth: true
            Layout.fillHeight: true

            ColumnLayout {
                spacing: 0
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.margins: 16
                Flow {
                    spacing: 8
                    Layout.fillWidth: true
                    M3Button {
                        objectName: "pasteButton"
                        variant: "outlined"
                        glyph: Icons.paste
                        text: page.texts.importPaste
                        enabled: !importer.importing
                        onClicked: {
                            importer.pasteFromClipboard()
                            source.forceActiveFocus()
                        }
                    }
                    M3Button {
                        objectName: "clearSourceButton"
                        visible: !importer.sourceEditable
                        variant: "text"
                        glyph: Icons.close
                        text: page.texts.importClearSource
                        enabled: !importer.importing
                        onClicked: {
                            importer.source = ""
                            source.forceActiveFocus()
                        }
                    }
                    M3Button {
                        objectName: "copyPromptButton"
                        variant: "text"
                        glyph: Icons.clipboard
                        text: page.texts.importCopyPrompt
                        onClicked: importer.copyPrompt()
                    }
                }
                Label {
                    text: page.texts.importPromptExplainer
                    wrapMode: Text.Wrap
                    font.pixelSize: App.theme.fonts.bodySmall.size
                    color: page.colors.onSurfaceVariant
                    Layout.fillWidth: true
                    Layout.topMargin: 8
                }
                Label {
                    text: page.texts.importSourceLabel
                    font.pixelSize: App.theme.fonts.bodySmall.size
                    color: source.activeFocus ? page.colors.primary : page.colors.onSurfaceVariant
                    Layout.topMargin: 12
                    Layout.leftMargin: 4
                }
                Rectangle {
                    radius: 4
                    color: "transparent"
                    border.width: source.activeFocus ? 2 : 1
                    border.color: source.activeFocus ? page.colors.primary : page.colors.outline
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.topMargin: 4
                    ScrollView {
                        id: sourceScroll
                        anchors.fill: parent
                        anchors.margins: 2
                        ScrollBar.vertical.policy: ScrollBar.AsNeeded
                        // The text wraps: a horizontal bar would only lie over it.
                        ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
                        TextArea {
                            id: source
                            objectName: "importSource"
                            text: importer.shownSource
                            readOnly: importer.importing || !importer.sourceEditable
                            placeholderText: page.texts.importSourceHint
                            wrapMode: TextEdit.Wrap
                            leftPadding: 12
                            rightPadding: 12
                            topPadding: 10
                            bottomPadding: 10
                            font.family: "monospace"
                            font.pixelSize: App.theme.fonts.bodySmall.size
                            color: page.colors.onSurface
                            placeholderTextColor: page.colors.onSurfaceVariant
                            selectionColor: page.colors.primary
                            selectedTextColor: page.colors.onPrimary
                            background: null
                            Accessible.name: page.texts.importSourceLabel
                            // A part of a long document is shown from its start, once the
                            // field has laid it out (and followed its cursor to the end).
                            onTextChanged: {
                                importer.edit(text)
                                if (!importer.sourceEditable)
                                    showStart.restart()
                            }
                            Timer {
                                id: showStart
                                interval: 0
                                onTriggered: {
                                    source.cursorPosition = 0
                                    sourceScroll.ScrollBar.vertical.position = 0
                                }
                            }
                            Keys.onPressed: event => {
                                if (event.matches(StandardKey.Paste))
                                    event.accepted = importer.pasteKey()
                            }
                            // Tab moves on instead of typing a tab.
                            Keys.onTabPressed: nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
                            Keys.onBacktabPressed: nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
                        }
                    }
                }
                Label {
                    objectName: "sourceTooLong"
                    visible: !importer.sourceEditable
                    text: page.texts.importSourceTooLong
                    wrapMode: Text.Wrap
                    font.pixelSize: App.theme.fonts.bodySmall.size
                    color: page.colors.onSurfaceVariant
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    Layout.fillWidth: true
                    Layout.topMargin: 4
                    Layout.leftMargin: 4
                }
            }
            Rectangle {
                color: page.colors.outlineVariant
                Layout.preferredWidth: layout.twoPane ? 1 : -1
                Layout.preferredHeight: layout.twoPane ? -1 : 1
                Layout.fillHeight: layout.twoPane
                Layout.fillWidth: !layout.twoPane
            }
            ImportPreview {
                objectName: "importPreview"
                importer: importer
                Layout.preferredWidth: layout.twoPane ? layout.listWidth : -1
                Layout.fillWidth: !layout.twoPane
                Layout.fillHeight: layout.twoPane
                Layout.minimumHeight: layout.twoPane ? 0 : workspace.stackedPreviewHeight
                Layout.maximumHeight: layout.twoPane ? Infinity : workspace.stackedPreviewHeight
            }
        }

        ImportResult {
            objectName: "importResult"
            visible: importer.finished
            importer: importer
            Layout.fillWidth: true
            Layout.fillHeight: true
            onAgain: {
                importer.startOver()
                source.forceActiveFocus()
            }
        }
    }
}
