import QtQuick
import QtQuick.Controls.Material

ApplicationWindow {
    id: window
    width: 1024
    height: 720
    visible: true
    title: "Mnemara"

    // Every colour comes from the generated scheme's roles.
    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Material.primary: Theme.colors.primary
    Material.accent: Theme.colors.primary
    Material.background: Theme.components.window.color
    Material.foreground: Theme.colors.onSurface
    color: Theme.components.window.color
}
