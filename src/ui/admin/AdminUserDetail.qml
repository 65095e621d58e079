import QtQuick
import Mnemara.Ui
import QtQuick.Controls
import QtQuick.Layouts
import Mnemara.L10n
import Mnemara.Theme

// The selected user: who it is, its role and status, when it came and last signed in, and
// the actions on it. The server decides whether an action is allowed; a refusal comes back
// as the page's banner.
FocusScope {
    id: detail

    required property AdminState admin
    readonly property adminUser user: admin.selected
    readonly property catalogueTexts texts: App.l10n.strings
    readonly property themePalette colors: App.theme.palette
    readonly property Item windowOverlay: Overlay.overlay

    EmptyStateView {
        objectName: "noUserSelected"
        visible: !detail.user.valid
        anchors.fill: parent
        glyph: Icons.personSearch
        title: detail.texts.userDetails
        message: detail.texts.selectUser
    }

    FocusFlickable {
        objectName: "userDetailScroll"
        visible: detail.user.valid
        anchors.fill: parent
        contentHeight: column.implicitHeight + 48

        ColumnLayout {
            id: column
            width: Math.min(720, detail.width - 48)
            x: (detail.width - width) / 2
            y: 24
            spacing: 12

            RowLayout {
                spacing: 16
                Layout.fillWidth: true
                Layout.bottomMargin: 12
                Rectangle {
                    implicitWidth: 56
                    implicitHeight: 56
                    radius: 28
                    color: detail.colors.primaryContainer
                    Accessible.ignored: true
                    Label {
                        anchors.centerIn: parent
                        text: detail.user.initial
                        font.pixelSize: App.theme.fonts.titleLarge.size
                        font.weight: Font.Medium
                        color: detail.colors.onPrimaryContainer
                    }
                }
                ColumnLayout {
                    spacing: 2
                    Layout.fillWidth: true
                    Label {
                        objectName: "userEmail"
                        text: detail.user.email
                        elide: Text.ElideRight
                        font.pixelSize: App.theme.fonts.titleLarge.size
                        color: detail.colors.onSurface
                        Layout.fillWidth: true
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }
                    Label {
                        text: detail.user.id
                        elide: Text.ElideMiddle
                        font.pixelSize: App.theme.fonts.bodySmall.size
                        color: detail.colors.onSurfaceVariant
                        Layout.fillWidth: true
                    }
                }
            }

            StatusLine {
                objectName: "userRole"
                glyph: detail.user.admin ? Icons.shieldOutline : Icons.personOutline
                text: detail.texts.role + ": " + (detail.user.admin ? detail.texts.roleAdmin : detail.texts.roleUser)
                Layout.fillWidth: true
            }
            StatusLine {
                objectName: "userStatus"
                glyph: detail.user.banned ? Icons.block : Icons.checkCircle
                text: detail.user.banned ? detail.texts.statusBanned : detail.texts.statusActive
                warning: detail.user.banned
                Layout.fillWidth: true
            }
            StatusLine {
                objectName: "userBanReason"
                visible: detail.user.banned && detail.user.bannedReason.length > 0
                glyph: Icons.information
                text: detail.texts.banReason + ": " + detail.user.bannedReason
                warning: true
                Layout.fillWidth: true
            }
            StatusLine {
                objectName: "userCreated"
                glyph: Icons.clock
                text: detail.texts.created + ": " + detail.user.createdAt
                Layout.fillWidth: true
            }
            StatusLine {
                objectName: "userLastLogin"
                glyph: Icons.history
                text: detail.texts.lastLogin + ": " + detail.user.lastLoginAt
                Layout.fillWidth: true
            }

            Flow {
                spacing: 8
                Layout.fillWidth: true
                Layout.topMargin: 12
                M3Button {
                    objectName: "roleButton"
                    variant: "outlined"
                    glyph: detail.user.admin ? Icons.personOutline : Icons.shieldOutline
                    text: detail.user.admin ? detail.texts.makeUser : detail.texts.makeAdmin
                    onClicked: detail.admin.requestRoleChange(detail.user)
                }
                // One button for both, so that the focus stays on it when the user's state
                // turns over.
                M3Button {
                    objectName: detail.user.banned ? "unbanButton" : "banButton"
                    variant: "outlined"
                    danger: !detail.user.banned
                    glyph: detail.user.banned ? Icons.lockOpen : Icons.block
                    text: detail.user.banned ? detail.texts.unban : detail.texts.ban
                    onClicked: {
                        if (detail.user.banned)
                            detail.admin.requestUnban(detail.user.id)
                        else
                            banDialog.ask()
                    }
                }
                M3Button {
                    objectName: "deleteUserButton"
                    variant: "outlined"
                    danger: true
                    glyph: Icons.deleteOutline
                    text: detail.texts.deleteUser
                    onClicked: deleteDialog.open()
                }
            }
        }
    }

    BanDialog {
        id: banDialog
        objectName: "banDialog"
        parent: detail.windowOverlay
        // The user the dialog was opened for, even if the selection changes behind it.
        property string userId
        onAboutToShow: userId = detail.user.id
        onAccepted: detail.admin.requestBan(userId, reason)
    }
    ConfirmDialog {
        id: deleteDialog
        objectName: "deleteUserDialog"
        buttonName: "deleteUser"
        parent: detail.windowOverlay
        property string userId
        title: detail.texts.deleteUser
        message: detail.texts.deleteUserWarning
        cancelText: detail.texts.cancel
        confirmText: detail.texts.delete_
        confirmVariant: "tonal"
        onAboutToShow: userId = detail.user.id
        onAccepted: detail.admin.requestDelete(userId)
    }
}
