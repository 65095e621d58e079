import QtQuick
import Mnemara.Ui
import QtQuick.Controls.Material
import QtQuick.Layouts
import Mnemara.Theme

// One user of the list: a person (a check mark when selected beside the detail), the
// e-mail, the role, and a block sign for a banned user.
ItemDelegate {
    id: row

    required property string userId
    required property string email
    required property bool admin
    required property bool banned
    required property adminUser user
    required property int index
    property bool selected: false
    // The list's keyboard position (the list holds the focus, not the row).
    property bool keyboardCurrent: false
    readonly property themePalette colors: App.theme.palette
    readonly property string roleText: admin ? App.l10n.strings.roleAdmin : App.l10n.strings.roleUser

    objectName: "userRow_" + email
    implicitHeight: 64
    focusPolicy: Qt.NoFocus
    Accessible.role: Accessible.ListItem
    Accessible.name: email
    Accessible.description: banned ? roleText + ", " + App.l10n.strings.statusBanned : roleText
    Accessible.selected: selected

    background: Rectangle {
        radius: 12
        color: row.selected ? row.colors.secondaryContainer : "transparent"
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: row.colors.onSurface
            opacity: row.pressed ? 0.10 : row.hovered ? 0.08 : 0
        }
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
            glyph: row.selected ? Icons.check : Icons.personOutline
            color: row.selected ? row.colors.onSecondaryContainer : row.colors.onSurfaceVariant
        }
        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true
            Label {
                text: row.email
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: App.theme.fonts.bodyLarge.size
                color: row.selected ? row.colors.onSecondaryContainer : row.colors.onSurface
                Layout.fillWidth: true
            }
            Label {
                text: row.roleText
                font.pixelSize: App.theme.fonts.bodyMedium.size
                color: row.colors.onSurfaceVariant
                Layout.fillWidth: true
            }
        }
        TooltipIcon {
            objectName: "bannedMark"
            visible: row.banned
            glyph: Icons.block
            color: row.colors.error
            label: App.l10n.strings.statusBanned
        }
    }
}
