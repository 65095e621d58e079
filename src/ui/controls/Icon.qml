import QtQuick
import Mnemara.Ui

// One glyph of the icon font.
Text {
    property string glyph
    property real size: 24

    text: glyph
    font.family: Icons.family
    font.pixelSize: size
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    Accessible.ignored: true
}
