import QtQuick
import Mnemara.Ui
import Mnemara.L10n
import Mnemara.Theme
import QtQuick.Controls.Material
import QtQuick.Layouts

// One rating: its label and, below it, the number and the interval it would give.
AbstractButton {
    id: button

    property int rating
    property string label
    property string emphasis: "normal"   // "danger", "normal" or "primary"
    property string preview: ""
    readonly property themePalette colors: App.theme.palette
    readonly property color foreground: emphasis === "primary" ? colors.onPrimary
                                        : emphasis === "danger" ? colors.error : colors.primary

    // Equal widths in a row: the same implicit width whatever the label.
    implicitWidth: 112
    implicitHeight: 56
    Layout.minimumWidth: 64
    // By Tab only: a click leaves the keyboard with the review.
    focusPolicy: Qt.TabFocus
    Accessible.role: Accessible.Button
    Accessible.name: label + ", " + rating

    background: Rectangle {
        radius: height / 2
        color: button.emphasis === "primary" ? button.colors.primary : "transparent"
        border.width: button.emphasis === "primary" ? 0 : 1
        border.color: button.emphasis === "danger" ? button.colors.error : button.colors.outline
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: button.foreground
            opacity: button.pressed ? 0.10 : button.visualFocus ? 0.10 : button.hovered ? 0.08 : 0
        }
        // Focus ring: reached with the keyboard, the button says so plainly.
        Rectangle {
            anchors.fill: parent
            anchors.margins: -3
            radius: height / 2
            color: "transparent"
            border.width: 2
            border.color: button.colors.secondary
            visible: button.visualFocus
        }
    }
    // The two lines in the middle of the pill, however tall the row makes it.
    contentItem: Item {
        implicitWidth: children[0].implicitWidth
        implicitHeight: children[0].implicitHeight
        Column {
            anchors.centerIn: parent
            spacing: 2
            Text {
                text: button.label
                color: button.foreground
                font.pixelSize: App.theme.fonts.labelLarge.size
                font.weight: Font.Medium
                anchors.horizontalCenter: parent.horizontalCenter
                Accessible.ignored: true
            }
            Text {
                objectName: "detail"
                text: button.preview.length > 0 ? button.rating + " · " + button.preview : String(button.rating)
                color: button.foreground
                font.pixelSize: App.theme.fonts.labelSmall.size
                anchors.horizontalCenter: parent.horizontalCenter
                Accessible.ignored: true
            }
        }
    }
}
