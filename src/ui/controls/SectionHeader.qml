import QtQuick
import Mnemara.Ui
import QtQuick.Controls.Material
import QtQuick.Layouts

// A heading above a group of entries.
Label {
    font.pixelSize: App.theme.fonts.titleSmall.size
    font.weight: Font.Medium
    color: App.theme.palette.onSurfaceVariant
    leftPadding: 4
    rightPadding: 4
    topPadding: 24
    bottomPadding: 8
    Accessible.role: Accessible.Heading
    Accessible.name: text
}
