import QtQuick
import Mnemara.Ui
import QtQuick.Controls.Material
import QtQuick.Layouts

// One counted line of the import preview or result: a symbol and the text; emphasised in
// the title-small style, an error line in the error colour.
RowLayout {
    id: line

    property string glyph
    property string text
    property bool emphasised: false
    property bool error: false

    spacing: 8
    Layout.bottomMargin: 8

    Icon {
        glyph: line.glyph
        size: 18
        color: line.error ? App.theme.palette.error : App.theme.palette.onSurfaceVariant
    }
    Label {
        text: line.text
        wrapMode: Text.Wrap
        font.pixelSize: line.emphasised ? App.theme.fonts.titleSmall.size : App.theme.fonts.bodyMedium.size
        font.weight: line.emphasised ? Font.Medium : Font.Normal
        color: line.error ? App.theme.palette.error : App.theme.palette.onSurface
        Layout.fillWidth: true
    }
}
