import QtQuick
import Mnemara.Ui
import QtQuick.Controls.Material
import QtQuick.Layouts
import Mnemara.L10n
import Mnemara.Theme

// What an import would do with the text as analysed last: the target deck, the cards to
// create, duplicates and skipped cards; or the introduction, progress, or why the
// document cannot be read.
Item {
    id: pane

    required property ImportModel importer
    readonly property catalogueTexts texts: App.l10n.strings
    readonly property themePalette colors: App.theme.palette

    EmptyStateView {
        objectName: "importIntro"
        visible: pane.importer.preview === ImportModel.Intro
        anchors.fill: parent
        glyph: Icons.assistant
        title: pane.texts.importIntro
        message: pane.texts.importIntroMessage
        action: M3Button {
            variant: "tonal"
            glyph: Icons.clipboard
            text: pane.texts.importCopyPrompt
            onClicked: pane.importer.copyPrompt()
        }
    }
    ColumnLayout {
        visible: pane.importer.preview === ImportModel.Analysing
        anchors.centerIn: parent
        width: Math.min(parent.width - 32, 360)
        spacing: 12
        BusyIndicator {
            running: parent.visible
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 32
            Layout.preferredHeight: 32
            Accessible.name: pane.importer.analysisSlow ? pane.texts.importReading : pane.texts.loading
        }
        // A long document: what takes the time.
        Label {
            objectName: "importReading"
            visible: pane.importer.analysisSlow
            text: pane.texts.importReading
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            color: pane.colors.onSurfaceVariant
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            Layout.fillWidth: true
        }
    }
    EmptyStateView {
        objectName: "importInvalid"
        visible: pane.importer.preview === ImportModel.Invalid
        anchors.fill: parent
        glyph: Icons.alertCircle
        title: pane.texts.importInvalid
        message: pane.importer.invalidMessage
    }
    Flickable {
        visible: pane.importer.preview === ImportModel.Plan
        anchors.fill: parent
        contentHeight: plan.implicitHeight + 12 + 24
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: plan
            x: 16
            y: 12
            width: pane.width - 32
            spacing: 0

            SectionHeader { text: pane.texts.importPreview; Layout.fillWidth: true }
            RowLayout {
                spacing: 8
                Layout.fillWidth: true
                Icon { glyph: Icons.cards; size: 18; color: pane.colors.onSurfaceVariant }
                Label {
                    objectName: "importDeckName"
                    text: pane.importer.deckName
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    font.pixelSize: App.theme.fonts.titleMedium.size
                    color: pane.colors.onSurface
                    Layout.fillWidth: true
                }
            }
            Label {
                objectName: "importDeckLine"
                text: pane.importer.deckLine
                elide: Text.ElideRight
                font.pixelSize: App.theme.fonts.bodySmall.size
                color: pane.colors.onSurfaceVariant
                Layout.fillWidth: true
                Layout.topMargin: 4
                Layout.bottomMargin: 16
            }
            CountLine {
                objectName: "importWillCreate"
                glyph: Icons.plus
                emphasised: true
                text: App.l10n.strings.format("importWillCreateCount", { count: pane.importer.createCount })
                Layout.fillWidth: true
            }
            CountLine {
                visible: pane.importer.duplicateCount > 0
                glyph: Icons.copy
                text: App.l10n.strings.format("importDuplicatesCount", { count: pane.importer.duplicateCount })
                Layout.fillWidth: true
            }
            CountLine {
                visible: pane.importer.issueCount > 0
                glyph: Icons.warning
                error: true
                text: App.l10n.strings.format("importFailedCount", { count: pane.importer.issueCount })
                Layout.fillWidth: true
            }
            Flow {
                visible: pane.importer.createCount > 0
                spacing: 8
                Layout.fillWidth: true
                Layout.topMargin: 4
                Repeater {
                    model: pane.importer.typeCounts
                    Rectangle {
                        id: chip
                        required property var modelData
                        radius: 8
                        color: App.theme.palette.surfaceContainerHigh
                        implicitWidth: metric.implicitWidth + 24
                        implicitHeight: metric.implicitHeight + 16
                        Text {
                            id: metric
                            anchors.centerIn: parent
                            textFormat: Text.StyledText
                            text: chip.modelData.label + " <b>" + chip.modelData.countText + "</b>"
                            color: App.theme.palette.onSurfaceVariant
                            font.pixelSize: App.theme.fonts.labelMedium.size
                        }
                    }
                }
            }
            ImportIssues {
                visible: pane.importer.issueTexts.length > 0
                issues: pane.importer.issueTexts
                explain: true
                Layout.fillWidth: true
            }
        }
    }
}
