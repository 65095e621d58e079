import QtQuick
import QtQuick.Controls.Material

ApplicationWindow {
    id: window
    width: 1024
    height: 720
    visible: true
    title: "Mnemara"
    Material.theme: Material.System
}
