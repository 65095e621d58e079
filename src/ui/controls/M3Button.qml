import QtQuick
import Mnemara.Ui
import QtQuick.Controls.Material
import Mnemara.Theme

// A Material 3 common button: pill-shaped, 40 high, label-large text in sentence case.
// `variant` is "filled", "tonal", "outlined" or "text".
AbstractButton {
    id: button

    property string variant: "filled"
    property bool busy: false
    // An 18-pixel icon before the label, when given.
    property string glyph
    // Text and outlined buttons for destructive actions take the error colour.
    property bool danger: false
    // On a surface of its own (a notice), the colour of the label and the focus ring.
    property color tint: "transparent"
    readonly property themePalette colors: App.theme.palette
    readonly property color foreground: !enabled ? colors.onSurface
                                        : tint.a > 0 ? tint
                                        : variant === "filled" ? colors.onPrimary
                                        : variant === "tonal" ? colors.onSecondaryContainer
                                        : danger ? colors.error : colors.primary

    implicitHeight: 40
    implicitWidth: Math.max(64, label.implicitWidth + (variant === "text" ? 24 : 48) + (glyph.length > 0 ? 26 : 0))
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.Button
    Accessible.name: text

    background: Rectangle {
        radius: height / 2
        color: {
            if (button.variant === "filled")
                return button.enabled ? button.colors.primary : button.colors.disabledContainer
            if (button.variant === "tonal")
                return button.enabled ? button.colors.secondaryContainer : button.colors.disabledContainer
            return "transparent"
        }
        border.width: button.variant === "outlined" ? 1 : 0
        border.color: button.enabled ? button.colors.outline : button.colors.disabledContainer
        // State layer, and the focus indicator outside the shape.
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: button.foreground
            opacity: button.pressed || button.visualFocus ? 0.10 : button.hovered ? 0.08 : 0
        }
        Rectangle {
            anchors.fill: parent
            anchors.margins: -3
            radius: height / 2
            color: "transparent"
            border.width: 2
            border.color: button.tint.a > 0 ? button.tint : button.colors.secondary
            visible: button.visualFocus
        }
    }
    contentItem: Item {}

    Row {
        anchors.centerIn: parent
        visible: !button.busy
        spacing: 8
        Icon {
            visible: button.glyph.length > 0
            glyph: button.glyph
            size: 18
            color: button.foreground
            opacity: button.enabled ? 1 : 0.38
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            id: label
            text: button.text
            color: button.foreground
            opacity: button.enabled ? 1 : 0.38
            font.pixelSize: App.theme.fonts.labelLarge.size
            font.weight: Font.Medium
            anchors.verticalCenter: parent.verticalCenter
            Accessible.ignored: true
        }
    }
    BusyIndicator {
        anchors.centerIn: parent
        width: 20
        height: 20
        running: button.busy
        visible: running
    }
}
