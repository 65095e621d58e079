import QtQuick
import Mnemara.Ui
import QtQuick.Controls.Material
import QtQuick.Layouts

// Fills a pane when there is nothing to show: icon, title, message and an optional action.
Flickable {
    id: view

    property string glyph
    property string title
    property string message
    property Item action: null

    contentHeight: Math.max(height, column.height + 48)
    clip: true

    ColumnLayout {
        id: column
        width: Math.min(420, view.width - 48)
        x: (view.width - width) / 2
        y: Math.max(24, (view.height - height) / 2)
        spacing: 0
        Icon { glyph: view.glyph; size: 40; color: App.theme.palette.onSurfaceVariant; Layout.alignment: Qt.AlignHCenter }
        Label {
            text: view.title
            font.pixelSize: App.theme.fonts.titleLarge.size
            color: App.theme.palette.onSurface
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            Layout.fillWidth: true
            Layout.topMargin: 16
            Accessible.role: Accessible.Heading
        }
        Label {
            visible: text.length > 0
            text: view.message
            font.pixelSize: App.theme.fonts.bodyMedium.size
            color: App.theme.palette.onSurfaceVariant
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            Layout.fillWidth: true
            Layout.topMargin: 8
        }
        Item {
            visible: view.action !== null
            implicitHeight: view.action ? view.action.implicitHeight : 0
            implicitWidth: view.action ? view.action.implicitWidth : 0
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 24
            children: view.action ? [view.action] : []
        }
    }
}
