import QtQuick
import Mnemara.Ui
import QtQuick.Controls.Material

// An icon that names itself: a tooltip on hover, and the same text for assistive technology.
Icon {
    id: icon

    property string label

    Accessible.ignored: false
    Accessible.role: Accessible.Graphic
    Accessible.name: label
    ToolTip.text: label
    ToolTip.visible: hover.hovered
    ToolTip.delay: 500

    HoverHandler { id: hover }
}
