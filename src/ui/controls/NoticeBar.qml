import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Mnemara.Ui

// The window's transient notice, above the content at the bottom (and above the bottom
// navigation bar: `bottomInset`). It closes with its close button or Escape.
Rectangle {
    id: bar

    property real bottomInset: 0
    readonly property NoticeHost host: App.notices
    readonly property bool failure: host.kind === NoticeHost.Failure
    readonly property color foreground: failure ? App.theme.palette.onErrorContainer : App.theme.palette.onInverseSurface
    readonly property real fixedWidth: host.widthFor(parent ? parent.width : 0)

    visible: host.visible
    width: fixedWidth > 0 ? fixedWidth : parent.width - 32
    height: row.implicitHeight + 16
    x: (parent.width - width) / 2
    y: parent.height - bottomInset - height - 16
    radius: 4
    color: failure ? App.theme.palette.errorContainer : App.theme.palette.inverseSurface
    Accessible.role: Accessible.AlertMessage
    Accessible.name: host.message

    Binding {
        target: bar.host
        property: "covered"
        value: bar.visible ? bar.height + 16 : 0
    }

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 8
        spacing: 12
        Icon {
            glyph: bar.failure ? Icons.alert : Icons.information
            size: 20
            color: bar.foreground
        }
        Label {
            objectName: "noticeText"
            text: bar.host.message
            color: bar.foreground
            font.pixelSize: App.theme.fonts.bodyMedium.size
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        M3Button {
            objectName: "noticeAction"
            visible: bar.host.actionLabel.length > 0
            variant: "text"
            text: bar.host.actionLabel
            tint: bar.failure ? bar.foreground : App.theme.palette.inversePrimary
            // By Tab only: a click leaves the keyboard where it was (on the review, say).
            focusPolicy: Qt.TabFocus
            onClicked: bar.host.triggerAction()
        }
        IconButton {
            objectName: "noticeClose"
            glyph: Icons.close
            tint: bar.foreground
            text: App.l10n.strings.close
            focusPolicy: Qt.TabFocus
            onClicked: bar.host.dismiss()
        }
    }
    // Escape closes the notice first; the next one reaches the screen.
    Shortcut {
        sequence: "Escape"
        enabled: bar.visible
        onActivated: bar.host.dismiss()
    }
}
