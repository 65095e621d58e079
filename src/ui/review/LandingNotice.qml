import QtQuick
import Mnemara.Ui
import QtQuick.Controls.Material

// A short notice at the top of the review landing: an icon, a title, an optional message
// and whatever is placed inside it (an action), centred.
Column {
    id: notice

    property string glyph
    property string title
    property string message

    spacing: 8
    Accessible.role: Accessible.Grouping
    Accessible.name: title

    Icon { glyph: notice.glyph; size: 40; color: App.theme.palette.onSurfaceVariant; anchors.horizontalCenter: parent.horizontalCenter }
    Label {
        width: parent.width
        text: notice.title
        font.pixelSize: App.theme.fonts.titleLarge.size
        color: App.theme.palette.onSurface
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        Accessible.role: Accessible.Heading
    }
    Label {
        width: parent.width
        visible: text.length > 0
        text: notice.message
        font.pixelSize: App.theme.fonts.bodyMedium.size
        color: App.theme.palette.onSurfaceVariant
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
    }
}
