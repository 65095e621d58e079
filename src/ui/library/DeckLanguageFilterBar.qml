import QtQuick
import Mnemara.Ui
import QtQuick.Controls.Material
import QtQuick.Layouts

// "Filter by language": one chip per deck language with its deck count, a clear action
// while a filter is set, and a divider below.
ColumnLayout {
    id: bar
    spacing: 4

    RowLayout {
        Layout.leftMargin: 16
        Layout.rightMargin: 8
        Label {
            text: App.l10n.strings.filterByLanguage
            font.pixelSize: App.theme.fonts.labelMedium.size
            color: App.theme.palette.onSurfaceVariant
            Layout.fillWidth: true
        }
        M3Button {
            objectName: "clearLanguageFilter"
            visible: App.product.library.languageFilter.length > 0
            variant: "text"
            text: App.l10n.strings.clearFilters
            onClicked: App.product.library.clearDeckLanguageFilter()
        }
    }
    ListView {
        objectName: "languageChips"
        orientation: ListView.Horizontal
        spacing: 8
        leftMargin: 16
        rightMargin: 16
        clip: true
        implicitHeight: 40
        boundsBehavior: Flickable.StopAtBounds
        Layout.fillWidth: true
        Layout.preferredHeight: 40
        model: App.product.library.deckLanguages
        delegate: FilterChip {
            required property string language
            required property int deckCount
            required property bool selected
            objectName: "languageChip_" + language
            checked: selected
            anchors.verticalCenter: parent ? parent.verticalCenter : undefined
            text: App.l10n.strings.format("tagWithCount", { tag: App.actions.languageLabel(language, App.l10n.languageCode), count: deckCount })
            onClicked: App.product.library.toggleDeckLanguage(language)
        }
    }
    Divider { Layout.topMargin: 4; Layout.bottomMargin: 0 }
}
