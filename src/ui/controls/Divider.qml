import QtQuick
import Mnemara.Ui
import QtQuick.Layouts

// A one-pixel line between groups of entries.
Rectangle {
    implicitHeight: 1
    color: App.theme.palette.outlineVariant
    Layout.fillWidth: true
    Layout.topMargin: 16
    Layout.bottomMargin: 16
}
