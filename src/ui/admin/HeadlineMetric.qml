import QtQuick
import Mnemara.Ui
import QtQuick.Controls.Material
import QtQuick.Layouts

// The statistic the page leads with: a caption, the number large and compact, a line of
// detail under it.
ColumnLayout {
    id: metric

    property string caption
    property double value
    property string detail

    spacing: 4
    Accessible.role: Accessible.StaticText
    Accessible.name: caption + ": " + value + ". " + detail

    Label {
        text: metric.caption
        font.pixelSize: App.theme.fonts.titleSmall.size
        font.weight: Font.Medium
        color: App.theme.palette.onSurfaceVariant
        Accessible.ignored: true
    }
    Label {
        objectName: "headlineValue"
        text: App.formatCompact(metric.value)
        font.pixelSize: App.theme.fonts.displayMedium.size
        color: App.theme.palette.primary
        Accessible.ignored: true
    }
    Label {
        text: metric.detail
        wrapMode: Text.Wrap
        font.pixelSize: App.theme.fonts.bodyMedium.size
        color: App.theme.palette.onSurfaceVariant
        Layout.fillWidth: true
        Accessible.ignored: true
    }
}
