import QtQuick
import Mnemara.Ui
import QtQuick.Controls.Material
import QtQuick.Layouts
import Mnemara.L10n
import Mnemara.Theme

// One entry of the audit log: what was done (icon and title), by whom to whom, the role
// change or the ban's reason, and when.
ItemDelegate {
    id: row

    required property string eventAction
    required property string actor
    required property string target
    required property string roleChange
    required property string banReason
    required property string createdAt
    required property int index
    property bool keyboardCurrent: false
    readonly property catalogueTexts texts: App.l10n.strings
    readonly property themePalette colors: App.theme.palette
    readonly property string title: eventAction === "set_role" ? texts.auditSetRole
                                    : eventAction === "ban" ? texts.auditBan
                                    : eventAction === "unban" ? texts.auditUnban
                                    : eventAction === "delete" ? texts.auditDelete : eventAction
    readonly property string glyph: eventAction === "set_role" ? Icons.shieldOutline
                                    : eventAction === "ban" ? Icons.block
                                    : eventAction === "unban" ? Icons.lockOpen
                                    : eventAction === "delete" ? Icons.deleteOutline : Icons.history
    readonly property string reasonText: banReason.length > 0 ? texts.banReason + ": " + banReason : ""

    objectName: "auditRow_" + index
    focusPolicy: Qt.NoFocus
    topPadding: 12
    bottomPadding: 12
    Accessible.role: Accessible.ListItem
    Accessible.name: title + ", " + createdAt
    Accessible.description: actor + " → " + target + (roleChange.length > 0 ? ". " + roleChange : "")
                            + (reasonText.length > 0 ? ". " + reasonText : "")

    background: Rectangle {
        radius: 12
        color: "transparent"
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: "transparent"
            border.width: 2
            border.color: row.colors.secondary
            visible: row.keyboardCurrent
        }
    }
    contentItem: RowLayout {
        spacing: 16
        Icon {
            glyph: row.glyph
            color: row.eventAction === "ban" || row.eventAction === "delete" ? row.colors.error : row.colors.onSurfaceVariant
            Layout.alignment: Qt.AlignTop
        }
        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true
            Label {
                objectName: "auditTitle"
                text: row.title
                elide: Text.ElideRight
                font.pixelSize: App.theme.fonts.bodyLarge.size
                color: row.colors.onSurface
                Layout.fillWidth: true
            }
            Label {
                text: row.actor + " → " + row.target
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: App.theme.fonts.bodyMedium.size
                color: row.colors.onSurfaceVariant
                Layout.fillWidth: true
            }
            Label {
                visible: text.length > 0
                text: row.roleChange
                font.pixelSize: App.theme.fonts.bodyMedium.size
                color: row.colors.onSurfaceVariant
                Layout.fillWidth: true
            }
            Label {
                visible: text.length > 0
                text: row.reasonText
                wrapMode: Text.Wrap
                font.pixelSize: App.theme.fonts.bodyMedium.size
                color: row.colors.onSurfaceVariant
                Layout.fillWidth: true
            }
        }
        Label {
            text: row.createdAt
            font.pixelSize: App.theme.fonts.bodySmall.size
            color: row.colors.onSurfaceVariant
            Layout.alignment: Qt.AlignTop
        }
    }
}
