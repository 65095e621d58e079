import QtQuick
import Mnemara.Ui
import QtQuick.Controls.Material
import QtQuick.Layouts
import Mnemara.State
import Mnemara.Theme

// One found card: its title, its deck and type, its subtitle and its tags.
ItemDelegate {
    id: row

    required property string deckId
    required property string cardType
    required property string title
    required property string subtitle
    required property var tags
    required property cardItem card
    required property int index
    property bool keyboardCurrent: false
    readonly property themePalette colors: App.theme.palette
    readonly property string origin: {
        const deck = App.product.library.deckName(deckId)
        const type = App.l10n.strings.typeLabel(cardType)
        return deck.length > 0 ? deck + " · " + type : type
    }

    objectName: "result_" + title
    focusPolicy: Qt.NoFocus
    implicitHeight: implicitContentHeight + 16
    Accessible.role: Accessible.ListItem
    Accessible.name: title
    Accessible.description: origin

    background: Rectangle {
        radius: 12
        color: "transparent"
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
        Rectangle {
            visible: row.index > 0
            x: 16
            width: parent.width - 32
            height: 1
            color: row.colors.outlineVariant
        }
    }
    contentItem: RowLayout {
        spacing: 16
        Icon {
            glyph: Icons.cardOutline
            color: row.colors.onSurfaceVariant
            Layout.alignment: Qt.AlignTop
            Layout.topMargin: 4
        }
        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true
            Label {
                text: row.title
                elide: Text.ElideRight
                font.pixelSize: App.theme.fonts.bodyLarge.size
                color: row.colors.onSurface
                Layout.fillWidth: true
            }
            Label {
                text: row.origin
                elide: Text.ElideRight
                font.pixelSize: App.theme.fonts.bodyMedium.size
                color: row.colors.onSurfaceVariant
                Layout.fillWidth: true
            }
            Label {
                visible: text.length > 0
                text: row.subtitle
                elide: Text.ElideRight
                font.pixelSize: App.theme.fonts.bodyMedium.size
                color: row.colors.onSurfaceVariant
                Layout.fillWidth: true
            }
            Label {
                visible: row.tags.length > 0
                text: App.l10n.strings.tags + ": " + row.tags.join(", ")
                elide: Text.ElideRight
                font.pixelSize: App.theme.fonts.labelSmall.size
                color: row.colors.onSurfaceVariant
                Layout.fillWidth: true
            }
        }
    }
}
