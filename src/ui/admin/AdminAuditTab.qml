import QtQuick
import Mnemara.Ui
import QtQuick.Controls.Material
import Mnemara.L10n

// The audit log as read so far, page after page in the server's order, and "Load more" while the server has more.
// The list takes the focus to scroll with Up and Down.
Item {
    id: tab

    required property AdminState admin
    readonly property catalogueTexts texts: App.l10n.strings

    ListSkeleton {
        objectName: "auditSkeleton"
        visible: tab.admin.busy && list.count === 0
        anchors.fill: parent
        count: 6
        loadingLabel: tab.texts.loading
    }

    ListView {
        id: list
        objectName: "auditList"
        anchors.fill: parent
        clip: true
        topMargin: 8
        bottomMargin: 16
        boundsBehavior: Flickable.StopAtBounds
        keyNavigationEnabled: true
        activeFocusOnTab: true
        currentIndex: -1
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
        model: tab.admin.audit
        onActiveFocusChanged: if (activeFocus && currentIndex < 0 && count > 0) currentIndex = 0

        // Rows are centred by their own x: the list's margins would set its starting scroll
        // position from the width it had when it was made.
        delegate: AuditEventRow {
            id: row
            width: Math.min(900, ListView.view.width - 32)
            x: (ListView.view.width - width) / 2
            keyboardCurrent: ListView.isCurrentItem && ListView.view.activeFocus
            Rectangle {
                visible: row.index > 0
                x: 56
                width: parent.width - 56
                height: 1
                color: App.theme.palette.outlineVariant
            }
        }
        footer: Item {
            id: footerRow
            readonly property AdminAuditTab owner: ListView.view.parent as AdminAuditTab
            width: ListView.view.width
            height: more.visible ? 72 : 0
            M3Button {
                id: more
                objectName: "loadMoreAudit"
                visible: footerRow.owner.admin.auditHasMore
                anchors.centerIn: parent
                variant: "outlined"
                text: App.l10n.strings.loadMore
                onClicked: footerRow.owner.admin.loadMoreAudit()
            }
        }
    }
}
