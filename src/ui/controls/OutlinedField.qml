import QtQuick
import Mnemara.Ui
import QtQuick.Controls.Material
import QtQuick.Layouts
import Mnemara.Theme

// A Material 3 outlined text field: the label above, a rounded outline (primary and
// thicker while focused, error colour with an error), and one supporting line under it
// (the error replaces it). `maximumLength` counts characters as people do (code points: an
// emoji is one, though UTF-16 needs two units for it); `counter` shows "n/max" against it.
// `leadingGlyph` puts an icon before the text. Without a label the placeholder names the
// field.
ColumnLayout {
    id: field

    property string label
    property string supportingText
    property string errorText
    property bool counter: false
    property string leadingGlyph
    // 48 high instead of 56, for fields in a toolbar.
    property bool dense: false
    property alias text: input.text
    property alias placeholderText: input.placeholderText
    // In code points; -1: no limit.
    property int maximumLength: -1
    property alias input: input
    property alias trailing: trailingSlot.data
    // While suggestions show under the field, Up, Down and Escape go to them.
    property bool suggesting: false
    readonly property themePalette colors: App.theme.palette
    signal submitted()

    // The UTF-16 length of the first `count` code points of `text` (all of it when shorter).
    // (The script engine's string functions count UTF-16 units, not characters.)
    function unitsOf(text, count) {
        let points = 0
        let at = 0
        while (at < text.length && points < count) {
            const unit = text.charCodeAt(at)
            const pair = unit >= 0xD800 && unit <= 0xDBFF && at + 1 < text.length
                         && text.charCodeAt(at + 1) >= 0xDC00 && text.charCodeAt(at + 1) <= 0xDFFF
            at += pair ? 2 : 1
            points += 1
        }
        return at
    }
    function codePoints(text) {
        let points = 0
        for (let at = 0; at < text.length; at += unitsOf(text.substring(at, at + 2), 1))
            points += 1
        return points
    }
    signal moveRequested(int step)
    signal dismissRequested()

    spacing: 4

    Label {
        visible: text.length > 0
        text: field.label
        font.pixelSize: App.theme.fonts.bodySmall.size
        color: field.errorText.length > 0 ? field.colors.error
               : input.activeFocus ? field.colors.primary : field.colors.onSurfaceVariant
        Layout.leftMargin: 4
    }
    TextField {
        id: input
        Layout.fillWidth: true
        leftPadding: field.leadingGlyph.length > 0 ? 48 : 16
        rightPadding: 16 + trailingSlot.width
        topPadding: field.dense ? 10 : 14
        bottomPadding: field.dense ? 10 : 14
        color: field.colors.onSurface
        placeholderTextColor: field.colors.onSurfaceVariant
        selectionColor: field.colors.primary
        selectedTextColor: field.colors.onPrimary
        font.pixelSize: App.theme.fonts.bodyLarge.size
        // Two UTF-16 units hold any code point; the exact limit is kept below.
        maximumLength: field.maximumLength < 0 ? 32767 : 2 * field.maximumLength
        onTextChanged: {
            if (field.maximumLength < 0 || text.length <= field.maximumLength)
                return
            const kept = field.unitsOf(text, field.maximumLength)
            if (kept < text.length)
                text = text.substring(0, kept)
        }
        Accessible.name: field.label.length > 0 ? field.label : placeholderText
        Accessible.description: field.errorText.length > 0 ? field.errorText : field.supportingText
        background: Rectangle {
            implicitHeight: field.dense ? 48 : 56
            radius: 4
            color: "transparent"
            border.width: input.activeFocus || field.errorText.length > 0 ? 2 : 1
            border.color: field.errorText.length > 0 ? field.colors.error
                          : input.activeFocus ? field.colors.primary : field.colors.outline
        }
        onAccepted: field.submitted()
        Keys.onPressed: event => {
            if (!field.suggesting)
                return
            if (event.key === Qt.Key_Up)
                field.moveRequested(-1)
            else if (event.key === Qt.Key_Down)
                field.moveRequested(1)
            else if (event.key === Qt.Key_Escape)
                field.dismissRequested()
            else
                return
            event.accepted = true
        }
        Icon {
            visible: field.leadingGlyph.length > 0
            glyph: field.leadingGlyph
            color: field.colors.onSurfaceVariant
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
        }
        Row {
            id: trailingSlot
            anchors.right: parent.right
            anchors.rightMargin: 4
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    RowLayout {
        visible: supporting.text.length > 0 || field.counter
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        Label {
            id: supporting
            objectName: field.objectName + "Supporting"
            text: field.errorText.length > 0 ? field.errorText : field.supportingText
            wrapMode: Text.Wrap
            font.pixelSize: App.theme.fonts.bodySmall.size
            color: field.errorText.length > 0 ? field.colors.error : field.colors.onSurfaceVariant
            Layout.fillWidth: true
        }
        Label {
            visible: field.counter
            text: field.codePoints(input.text) + "/" + field.maximumLength
            font.pixelSize: App.theme.fonts.bodySmall.size
            color: field.colors.onSurfaceVariant
        }
    }
}
