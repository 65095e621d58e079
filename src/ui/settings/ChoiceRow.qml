import QtQuick
import Mnemara.Ui
import QtQuick.Controls.Material

// A labelled settings control: the label (when there is one), 8 pixels, the control.
Column {
    id: row

    property string label
    default property alias control: holder.data

    spacing: 8
    topPadding: 8
    bottomPadding: 8

    Label {
        visible: row.label.length > 0
        text: row.label
        font.pixelSize: App.theme.fonts.bodyLarge.size
        color: App.theme.palette.onSurface
    }
    Item {
        id: holder
        width: row.width
        implicitHeight: childrenRect.height
        height: implicitHeight
    }
}
