import QtQuick
import Mnemara.Ui
import QtQuick.Controls
import QtQuick.Controls.Material
import Mnemara.Theme

// A Material 3 basic dialog: modal over the scrim, 28-pixel corners, the headline as its
// title. Escape or a click outside close it; afterwards the focus is back where it was (or
// as near as what is still shown).
Dialog {
    id: dialog

    readonly property themePalette colors: App.theme.palette

    anchors.centerIn: parent
    modal: true
    Overlay.modal: Rectangle { color: App.theme.palette.modalScrim }
    padding: 24
    topPadding: 0
    width: Math.min(560, Math.max(280, (parent ? parent.width : 560) - 48))

    background: Rectangle {
        radius: 28
        color: dialog.colors.surfaceContainerHigh
    }
    header: Label {
        text: dialog.title
        padding: 24
        bottomPadding: 16
        wrapMode: Text.Wrap
        font.pixelSize: App.theme.fonts.headlineSmall.size
        color: dialog.colors.onSurface
        Accessible.role: Accessible.Heading
    }

    onAboutToShow: focusReturn.remember(parent)
    onClosed: focusReturn.restore()
    FocusReturn { id: focusReturn }
}
