import QtQuick
import Mnemara.Ui
import Mnemara.Theme

// One placeholder row of a ListSkeleton: two bars where a row's texts will be.
Rectangle {
    id: row
    readonly property themePalette colors: App.theme.palette

    radius: 12
    color: colors.surfaceContainerLow
    Accessible.ignored: true

    Row {
        x: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
        Rectangle { width: 180; height: 12; radius: 4; color: row.colors.surfaceContainerHighest }
        Rectangle { width: 96; height: 12; radius: 4; color: row.colors.surfaceContainerHigh }
    }
}
