import QtQuick
import Mnemara.Ui
import QtQuick.Controls
import QtQuick.Layouts
import Mnemara.L10n
import Mnemara.Theme

// The administration area, opened from the settings on top of the shell: statistics, users
// and the audit log as tabs (changed by a click, Left/Right on the tabs, or a swipe). The
// page makes its own state, which loads everything at once and goes when the page closes.
// A server that refuses the caller leaves only the access notice.
FocusScope {
    id: page

    readonly property AdminState admin: App.createAdminState(page)
    readonly property catalogueTexts texts: App.l10n.strings
    readonly property themePalette colors: App.theme.palette
    readonly property bool swiping: (pages.contentItem as ListView).moving

    function close() { StackView.view.pop() }
    function openUserDetails() {
        StackView.view.push(userDetailPage, { admin: page.admin, layout: layout })
    }

    // The selected tab has the focus at first; back from a user's page, the focus is where
    // it was (the list).
    property bool activatedBefore: false
    StackView.onActivated: {
        if (activatedBefore)
            forceActiveFocus()
        else
            tabs.currentItem.forceActiveFocus()
        activatedBefore = true
    }
    Keys.onEscapePressed: close()

    PaneLayout {
        id: layout
        width: page.width
        listShare: 0.30
        minListWidth: 280
        maxListWidth: 380
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        TopAppBar {
            Layout.fillWidth: true
            showBack: true
            title: page.texts.adminConsole
            onBack: page.close()
            BusyIndicator {
                objectName: "adminBusy"
                visible: page.admin.busy && !page.admin.forbidden
                running: visible
                Layout.preferredWidth: 24
                Layout.preferredHeight: 24
                Layout.rightMargin: 12
                Accessible.name: page.texts.loading
                ToolTip.text: page.texts.loading
                ToolTip.visible: busyHover.hovered
                HoverHandler { id: busyHover }
            }
            IconButton {
                objectName: "refreshButton"
                visible: !page.admin.forbidden
                glyph: Icons.refresh
                text: page.texts.refresh
                onClicked: page.admin.loadAll()
            }
        }

        EmptyStateView {
            objectName: "adminAccessNotice"
            visible: page.admin.forbidden
            glyph: Icons.lock
            title: page.texts.adminConsole
            message: page.texts.notAdmin
            Layout.fillWidth: true
            Layout.fillHeight: true
        }

        PrimaryTabBar {
            id: tabs
            objectName: "adminTabs"
            visible: !page.admin.forbidden
            currentIndex: pages.currentIndex
            Layout.fillWidth: true
            PrimaryTab {
                objectName: "statsTab"
                text: page.texts.adminStats
                onMoveRequested: step => tabs.move(step)
            }
            PrimaryTab {
                objectName: "usersTab"
                text: page.texts.adminUsers
                onMoveRequested: step => tabs.move(step)
            }
            PrimaryTab {
                objectName: "auditTab"
                text: page.texts.adminAudit
                onMoveRequested: step => tabs.move(step)
            }
        }

        AdminErrorBanner {
            admin: page.admin
            Layout.fillWidth: true
        }

        SwipeView {
            id: pages
            objectName: "adminPages"
            visible: !page.admin.forbidden
            currentIndex: tabs.currentIndex
            // The tabs and the pages' own controls take the focus, not the pager.
            focusPolicy: Qt.NoFocus
            clip: true
            Layout.fillWidth: true
            Layout.fillHeight: true

            // Only the shown tab takes part in Tab traversal (the others are still there,
            // beside it, for a swipe).
            AdminStatsTab {
                objectName: "statsPage"
                admin: page.admin
                visible: SwipeView.isCurrentItem || page.swiping
            }
            AdminUsersTab {
                objectName: "usersPage"
                admin: page.admin
                layout: layout
                visible: SwipeView.isCurrentItem || page.swiping
                onDetailRequested: page.openUserDetails()
            }
            AdminAuditTab {
                objectName: "auditPage"
                admin: page.admin
                visible: SwipeView.isCurrentItem || page.swiping
            }
        }
    }

    Component {
        id: userDetailPage
        AdminUserDetailPage { objectName: "adminUserDetailPage" }
    }
}
