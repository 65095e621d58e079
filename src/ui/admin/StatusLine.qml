import QtQuick
import Mnemara.Ui
import QtQuick.Controls.Material
import QtQuick.Layouts

// A fact about a user: an icon and a line of text, in the error colour when it warns.
RowLayout {
    id: line

    property string glyph
    property string text
    property bool warning: false
    readonly property color tint: warning ? App.theme.palette.error : App.theme.palette.onSurfaceVariant

    spacing: 12
    Accessible.role: Accessible.StaticText
    Accessible.name: text

    Icon {
        glyph: line.glyph
        size: 20
        color: line.tint
        Layout.alignment: Qt.AlignTop
    }
    Label {
        text: line.text
        wrapMode: Text.Wrap
        font.pixelSize: App.theme.fonts.bodyMedium.size
        color: line.warning ? App.theme.palette.error : App.theme.palette.onSurface
        Layout.fillWidth: true
        Accessible.ignored: true
    }
}
