import QtQuick
import Mnemara.Ui
import QtQuick.Controls.Material
import QtQuick.Layouts
import Mnemara.Theme

// The multi-line sibling of OutlinedField: the label above, a rounded outline that grows
// from `minLines` to `maxLines` visible lines and scrolls beyond, one supporting line.
ColumnLayout {
    id: field

    property string label
    property string supportingText
    property string errorText
    property int minLines: 2
    property int maxLines: 4
    property alias text: input.text
    property alias input: input
    readonly property themePalette colors: App.theme.palette
    readonly property real lineHeight: metrics.height

    spacing: 4

    FontMetrics {
        id: metrics
        font.pixelSize: App.theme.fonts.bodyLarge.size
    }
    Label {
        text: field.label
        font.pixelSize: App.theme.fonts.bodySmall.size
        color: field.errorText.length > 0 ? field.colors.error
               : input.activeFocus ? field.colors.primary : field.colors.onSurfaceVariant
        Layout.leftMargin: 4
    }
    Rectangle {
        Layout.fillWidth: true
        Layout.preferredHeight: Math.min(Math.max(input.implicitHeight, field.minLines * field.lineHeight + 28),
                                         field.maxLines * field.lineHeight + 28)
        radius: 4
        color: "transparent"
        border.width: input.activeFocus || field.errorText.length > 0 ? 2 : 1
        border.color: field.errorText.length > 0 ? field.colors.error
                      : input.activeFocus ? field.colors.primary : field.colors.outline
        ScrollView {
            anchors.fill: parent
            // The text wraps: a horizontal bar would only lie over it.
            ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
            TextArea {
                id: input
                leftPadding: 16
                rightPadding: 16
                topPadding: 14
                bottomPadding: 14
                wrapMode: TextEdit.Wrap
                color: field.colors.onSurface
                selectionColor: field.colors.primary
                selectedTextColor: field.colors.onPrimary
                font.pixelSize: App.theme.fonts.bodyLarge.size
                background: null
                Accessible.name: field.label
                Accessible.description: field.errorText.length > 0 ? field.errorText : field.supportingText
                // Tab moves on instead of typing a tab.
                Keys.onTabPressed: nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
                Keys.onBacktabPressed: nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
            }
        }
    }
    Label {
        objectName: field.objectName + "Supporting"
        visible: text.length > 0
        text: field.errorText.length > 0 ? field.errorText : field.supportingText
        wrapMode: Text.Wrap
        font.pixelSize: App.theme.fonts.bodySmall.size
        color: field.errorText.length > 0 ? field.colors.error : field.colors.onSurfaceVariant
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
    }
}
