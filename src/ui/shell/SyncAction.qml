import QtQuick
import Mnemara.Ui
import QtQuick.Controls.Material

// The title bar's sync button; a small progress circle while a sync runs.
Item {
    implicitWidth: 48
    implicitHeight: 48

    SyncIndicator {
        anchors.centerIn: parent
        width: 28
        height: 28
    }
    IconButton {
        objectName: "syncButton"
        anchors.fill: parent
        visible: !App.product.status.syncing
        glyph: Icons.sync
        text: App.l10n.strings.syncNow
        shortcutKeys: App.shortcuts.keys("sync")
        onClicked: App.product.syncNow()
    }
}
