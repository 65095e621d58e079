import QtQuick
import Mnemara.Ui
import QtQuick.Controls.Material
import QtQuick.Layouts
import Mnemara.L10n
import Mnemara.Theme

// After an import: what was created, skipped and could not be read, and "Import more".
Flickable {
    id: view

    required property ImportModel importer
    readonly property catalogueTexts texts: App.l10n.strings
    readonly property int created: importer.finished ? importer.createdCount : 0
    signal again()

    contentHeight: column.implicitHeight + 48
    clip: true
    boundsBehavior: Flickable.StopAtBounds

    ColumnLayout {
        id: column
        width: Math.min(640, view.width - 32)
        x: (view.width - width) / 2
        y: 24
        spacing: 0

        RowLayout {
            spacing: 12
            Layout.fillWidth: true
            Layout.bottomMargin: 16
            Icon {
                glyph: view.created > 0 ? Icons.checkCircle : Icons.information
                color: App.theme.palette.onSurfaceVariant
            }
            Label {
                objectName: "importResultTitle"
                text: view.created > 0 ? view.texts.importResultTitle : view.texts.importNothingNew
                wrapMode: Text.Wrap
                font.pixelSize: App.theme.fonts.titleLarge.size
                color: App.theme.palette.onSurface
                Accessible.role: Accessible.Heading
                Accessible.name: text
                Layout.fillWidth: true
            }
        }
        CountLine {
            objectName: "importCreated"
            glyph: Icons.plus
            emphasised: true
            text: App.l10n.strings.format("importCreatedCount", { count: view.created })
            Layout.fillWidth: true
        }
        CountLine {
            visible: view.importer.resultDuplicates > 0
            glyph: Icons.copy
            text: App.l10n.strings.format("importDuplicatesCount", { count: view.importer.resultDuplicates })
            Layout.fillWidth: true
        }
        CountLine {
            visible: view.importer.resultIssues > 0
            glyph: Icons.warning
            error: true
            text: App.l10n.strings.format("importFailedCount", { count: view.importer.resultIssues })
            Layout.fillWidth: true
        }
        Label {
            objectName: "importResultMessage"
            text: view.importer.resultMessage
            wrapMode: Text.Wrap
            font.pixelSize: App.theme.fonts.bodyMedium.size
            color: App.theme.palette.onSurfaceVariant
            Layout.fillWidth: true
            Layout.topMargin: 8
        }
        ImportIssues {
            visible: view.importer.issueTexts.length > 0
            issues: view.importer.issueTexts
            Layout.fillWidth: true
        }
        M3Button {
            objectName: "importAgainButton"
            variant: "outlined"
            glyph: Icons.plus
            text: view.texts.importAgain
            Layout.topMargin: 24
            onClicked: view.again()
        }
    }
}
