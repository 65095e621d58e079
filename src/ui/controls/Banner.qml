import QtQuick
import Mnemara.Ui
import QtQuick.Controls.Material
import QtQuick.Layouts

// A message across a pane with an icon and one action, on a container colour.
Rectangle {
    id: banner

    property string glyph
    property string message
    property string actionText
    property color foreground
    signal action()

    implicitHeight: row.implicitHeight + 16
    Accessible.role: Accessible.AlertMessage
    Accessible.name: message

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 8
        spacing: 12
        Icon { glyph: banner.glyph; size: 20; color: banner.foreground }
        Label {
            text: banner.message
            wrapMode: Text.Wrap
            color: banner.foreground
            font.pixelSize: App.theme.fonts.bodyMedium.size
            Layout.fillWidth: true
        }
        M3Button {
            objectName: banner.objectName + "Action"
            variant: "text"
            text: banner.actionText
            onClicked: banner.action()
        }
    }
}
