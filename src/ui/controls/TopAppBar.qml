import QtQuick
import Mnemara.Ui
import QtQuick.Controls.Material
import QtQuick.Layouts

// A Material 3 small top app bar: a back button for pages opened on top of the shell, the
// title, then the actions the page puts in it.
RowLayout {
    id: bar

    property string title
    property bool showBack: false
    default property alias actions: trailing.data
    signal back()

    height: 64
    spacing: 4

    IconButton {
        objectName: "backButton"
        visible: bar.showBack
        glyph: Icons.arrowLeft
        tint: App.theme.palette.onSurface
        text: App.l10n.strings.back
        Layout.leftMargin: 4
        onClicked: bar.back()
    }
    Label {
        text: bar.title
        elide: Text.ElideRight
        font.pixelSize: App.theme.fonts.titleLarge.size
        color: App.theme.palette.onSurface
        Accessible.role: Accessible.Heading
        Accessible.name: text
        Layout.fillWidth: true
        Layout.leftMargin: bar.showBack ? 4 : 16
    }
    RowLayout {
        id: trailing
        spacing: 0
        Layout.rightMargin: 4
    }
}
