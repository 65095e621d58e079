import QtQuick
import Mnemara.Ui
import QtQuick.Controls
import QtQuick.Layouts

// The selected user on a page of its own (narrow windows), following the administration
// page's state: actions taken here update the list underneath. Back or Escape closes it,
// and so does a window widened to show the detail beside the list.
FocusScope {
    id: page

    required property AdminState admin
    required property PaneLayout layout
    readonly property bool shown: StackView.status === StackView.Active
    // After the transition that showed it: a page cannot close while another one moves.
    readonly property bool unneeded: shown && layout.twoPane

    Timer {
        interval: 0
        running: page.unneeded
        onTriggered: page.close()
    }

    function close() { StackView.view.pop() }

    StackView.onActivated: forceActiveFocus()
    Keys.onEscapePressed: close()
    // The user was deleted: back to the list.
    Connections {
        target: page.admin
        function onSelectedChanged() {
            if (!page.admin.selected.valid && page.shown)
                page.close()
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        TopAppBar {
            Layout.fillWidth: true
            showBack: true
            title: App.l10n.strings.userDetails
            onBack: page.close()
        }
        AdminErrorBanner {
            admin: page.admin
            Layout.fillWidth: true
        }
        AdminUserDetail {
            admin: page.admin
            focus: true
            Layout.fillWidth: true
            Layout.fillHeight: true
        }
    }
}
