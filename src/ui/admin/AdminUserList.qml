import QtQuick
import Mnemara.Ui
import QtQuick.Controls.Material
import Mnemara.L10n

// The page of users. The list takes the focus: Up and Down move through the rows, Enter
// (or a click) chooses one. A skeleton stands in while the first page loads.
FocusScope {
    id: pane

    required property AdminState admin
    // Beside the detail: the chosen user is marked.
    property bool wide: false
    readonly property catalogueTexts texts: App.l10n.strings
    signal activated(adminUser user)

    ListSkeleton {
        objectName: "userListSkeleton"
        visible: pane.admin.busy && list.count === 0
        anchors.fill: parent
        count: 6
        itemHeight: 64
        loadingLabel: pane.texts.loading
    }
    Label {
        objectName: "noUsersFound"
        visible: !pane.admin.busy && list.count === 0 && pane.admin.query.length > 0
        anchors.centerIn: parent
        width: parent.width - 48
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: App.l10n.strings.format("noResultsFor", { query: pane.admin.query })
        font.pixelSize: App.theme.fonts.bodyMedium.size
        color: App.theme.palette.onSurfaceVariant
    }

    ListView {
        id: list
        objectName: "adminUserListView"
        focus: true
        anchors.fill: parent
        clip: true
        topMargin: 4
        bottomMargin: 8
        leftMargin: 8
        rightMargin: 8
        boundsBehavior: Flickable.StopAtBounds
        keyNavigationEnabled: true
        activeFocusOnTab: true
        currentIndex: -1
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
        model: pane.admin.users
        onActiveFocusChanged: if (activeFocus && currentIndex < 0 && count > 0) currentIndex = 0

        Keys.onPressed: event => {
            const row = currentItem as AdminUserRow
            if (row && RowKeys.action(event.key, event.modifiers) === RowKeys.Open) {
                pane.activated(row.user)
                event.accepted = true
            }
        }

        delegate: AdminUserRow {
            id: row
            readonly property AdminUserList owner: ListView.view.parent as AdminUserList
            width: ListView.view.width - 16
            selected: owner.wide && userId === owner.admin.selected.id
            keyboardCurrent: ListView.isCurrentItem && ListView.view.activeFocus
            onClicked: {
                ListView.view.currentIndex = row.index
                owner.activated(user)
            }
        }
    }
}
