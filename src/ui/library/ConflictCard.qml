import QtQuick
import Mnemara.Ui
import QtQuick.Controls.Material
import Mnemara.L10n
import Mnemara.Theme

// One kept conflict as an outlined card: its title, what happened on the other device, the
// fields that differ ("This device" beside "Other device") and the two ways to settle it.
Rectangle {
    id: card

    required property string key
    required property string kind
    required property string title
    required property var differences
    readonly property bool deleted: kind === "deleted"
    readonly property catalogueTexts texts: App.l10n.strings
    readonly property themePalette colors: App.theme.palette

    signal settle(string key, bool takeLocal)

    implicitHeight: content.height + 32
    radius: 12
    color: colors.surface
    border.width: 1
    border.color: colors.outlineVariant
    Accessible.role: Accessible.Grouping
    Accessible.name: title

    Column {
        id: content
        x: 16
        y: 16
        width: card.width - 32
        spacing: 8

        Label {
            width: content.width
            text: card.title
            elide: Text.ElideRight
            font.pixelSize: App.theme.fonts.titleMedium.size
            color: card.colors.onSurface
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Label {
            width: content.width
            text: card.deleted ? card.texts.deletedElsewhere : card.texts.editedElsewhere
            wrapMode: Text.Wrap
            font.pixelSize: App.theme.fonts.bodyMedium.size
            color: card.colors.onSurfaceVariant
        }
        Item {
            width: content.width
            height: thisDevice.height + 4
            Label {
                id: thisDevice
                width: (parent.width - 16) / 2
                text: card.texts.thisDevice
                elide: Text.ElideRight
                font.pixelSize: App.theme.fonts.labelLarge.size
                color: card.colors.primary
            }
            Label {
                x: (parent.width + 16) / 2
                width: (parent.width - 16) / 2
                text: card.texts.otherDevice
                elide: Text.ElideRight
                font.pixelSize: App.theme.fonts.labelLarge.size
                color: card.colors.primary
            }
        }
        Repeater {
            model: card.differences
            delegate: ConflictDifference {
                width: parent ? parent.width : 0
            }
        }
        Flow {
            width: content.width
            spacing: 8
            topPadding: 8

            M3Button {
                objectName: "keepOtherButton"
                variant: "outlined"
                text: card.deleted ? card.texts.discardMine : card.texts.keepOther
                Accessible.description: card.title
                onClicked: card.settle(card.key, false)
            }
            M3Button {
                objectName: "takeMineButton"
                text: card.deleted ? card.texts.restoreWithMyEdit : card.texts.useThisDevice
                Accessible.description: card.title
                onClicked: card.settle(card.key, true)
            }
        }
    }
}
