import QtQuick
import Mnemara.Ui
import QtQuick.Controls.Material
import QtQuick.Layouts
import Mnemara.L10n
import Mnemara.Theme

// The statistics of the account, or of one deck: reviews today and the streaks, the year's
// heatmap, the forecast of the next 30 days, true retention against the target, and the
// cards by state. The figures arrive after the screen is up.
ColumnLayout {
    id: block

    // Empty: the whole account.
    property string deckId: ""
    readonly property catalogueTexts texts: App.l10n.strings
    readonly property themePalette colors: App.theme.palette

    spacing: 0

    StudyStatisticsModel {
        id: statistics
        product: App.product
        l10n: App.l10n
        deckId: block.deckId
        active: block.visible
    }

    SectionHeader {
        text: block.texts.statistics
        Layout.fillWidth: true
    }
    Label {
        objectName: "statisticsLoading"
        visible: !statistics.ready
        text: statistics.failed ? block.texts.actionFailed : block.texts.loading
        color: block.colors.onSurfaceVariant
        leftPadding: 4
    }
    ColumnLayout {
        objectName: "statisticsFigures"
        visible: statistics.ready
        spacing: 0
        Layout.fillWidth: true

        FigureTiles {
            objectName: "todayFigures"
            rows: statistics.figures
            summary: block.texts.statistics
            Layout.fillWidth: true
        }
        SectionHeader {
            text: block.texts.statsHeatmapTitle
            Layout.fillWidth: true
        }
        ReviewHeatmap {
            objectName: "heatmap"
            figures: statistics
            Layout.fillWidth: true
            Layout.topMargin: 4
        }
        Label {
            text: statistics.heatmapSummary
            wrapMode: Text.Wrap
            font.pixelSize: App.theme.fonts.bodySmall.size
            color: block.colors.onSurfaceVariant
            topPadding: 8
            Layout.fillWidth: true
            Accessible.ignored: true
        }
        SectionHeader {
            text: block.texts.statsForecastTitle
            Layout.fillWidth: true
        }
        ForecastChart {
            objectName: "forecast"
            figures: statistics
            Layout.fillWidth: true
        }
        SectionHeader {
            text: block.texts.statsRetentionTitle
            Layout.fillWidth: true
        }
        FigureTiles {
            objectName: "retention"
            rows: statistics.retention
            summary: statistics.retentionSummary
            Layout.fillWidth: true
        }
        SectionHeader {
            text: block.texts.statsCardStages
            Layout.fillWidth: true
        }
        FigureTiles {
            objectName: "cardStages"
            rows: statistics.stages
            summary: statistics.stagesSummary
            Layout.fillWidth: true
        }
    }
}
