import QtQuick
import Mnemara.Ui
import QtQuick.Controls.Material
import QtQuick.Layouts

// "Cards that were skipped", one line per skipped card in document order.
ColumnLayout {
    id: section

    property var issues: []
    // The preview explains what skipping means; the result does not repeat it.
    property bool explain: false

    spacing: 0

    SectionHeader { text: App.l10n.strings.importIssuesTitle; Layout.fillWidth: true }
    Label {
        visible: section.explain
        text: App.l10n.strings.importIssuesMessage
        wrapMode: Text.Wrap
        font.pixelSize: App.theme.fonts.bodySmall.size
        color: App.theme.palette.onSurfaceVariant
        Layout.fillWidth: true
        Layout.bottomMargin: 8
    }
    Repeater {
        model: section.issues
        Label {
            required property string modelData
            text: modelData
            wrapMode: Text.Wrap
            font.pixelSize: App.theme.fonts.bodySmall.size
            color: App.theme.palette.onSurfaceVariant
            Layout.fillWidth: true
            Layout.bottomMargin: 4
        }
    }
}
