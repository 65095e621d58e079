import QtQuick
import Mnemara.Ui
import Mnemara.L10n
import Mnemara.Theme
import QtQuick.Controls.Material

// One destination of the bar or the rail: a pill-shaped indicator behind the icon, the label
// below (beside it in the extended rail).
AbstractButton {
    id: item

    property string glyph
    property string selectedGlyph
    property bool selected: false
    property bool extended: false
    readonly property themePalette colors: App.theme.palette

    focusPolicy: Qt.StrongFocus
    implicitWidth: extended ? 240 : 80
    implicitHeight: extended ? 56 : 72
    Accessible.role: Accessible.PageTab
    Accessible.name: text
    Accessible.checked: selected

    contentItem: Item {}

    Rectangle {
        id: indicator
        width: item.extended ? item.width - 24 : 56
        height: item.extended ? 56 : 32
        radius: height / 2
        x: item.extended ? 12 : (item.width - width) / 2
        y: item.extended ? 0 : 8
        color: item.selected ? item.colors.secondaryContainer : "transparent"
        border.width: item.visualFocus ? 2 : 0
        border.color: item.colors.secondary
        // State layer: hover, focus and press.
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: item.colors.onSurface
            opacity: item.pressed ? 0.10 : item.visualFocus ? 0.10 : item.hovered ? 0.08 : 0
        }
    }
    Icon {
        id: icon
        glyph: item.selected ? item.selectedGlyph : item.glyph
        color: item.selected ? item.colors.onSecondaryContainer : item.colors.onSurfaceVariant
        x: item.extended ? indicator.x + 16 : (item.width - width) / 2
        anchors.verticalCenter: indicator.verticalCenter
    }
    Text {
        text: item.text
        color: item.selected ? item.colors.onSurface : item.colors.onSurfaceVariant
        font.pixelSize: App.theme.fonts.labelMedium.size
        font.weight: Font.Medium
        x: item.extended ? icon.x + icon.width + 12 : (item.width - width) / 2
        y: item.extended ? (indicator.height - height) / 2 : indicator.y + indicator.height + 4
        Accessible.ignored: true
    }
}
