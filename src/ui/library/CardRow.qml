import QtQuick
import Mnemara.Ui
import QtQuick.Controls.Material
import QtQuick.Layouts
import Mnemara.State
import Mnemara.Theme

// One card of a deck: a symbol for its type, its list title and subtitle, its tags, and
// the speak and menu buttons.
ItemDelegate {
    id: row

    required property string cardType
    required property string title
    required property string subtitle
    required property var tags
    required property cardItem card
    required property int index
    property bool keyboardCurrent: false
    // Made when first opened.
    property CardMenu menu: null
    readonly property themePalette colors: App.theme.palette
    readonly property string tagLine: tags.length > 0 ? App.l10n.strings.tags + ": " + tags.join(", ") : ""
    signal editRequested()
    signal deleteRequested()
    signal speakRequested()

    function openMenu() {
        if (!menu)
            menu = menuComponent.createObject(row) as CardMenu
        menu.open()
    }

    objectName: "cardRow_" + title
    focusPolicy: Qt.NoFocus
    implicitHeight: Math.max(56, implicitContentHeight + 16)
    Accessible.role: Accessible.ListItem
    Accessible.name: title
    Accessible.description: subtitle.length > 0 && tagLine.length > 0 ? subtitle + ". " + tagLine : subtitle + tagLine
    onClicked: editRequested()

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
    }
    contentItem: RowLayout {
        spacing: 16
        Icon {
            glyph: row.cardType === "basic_reversed" ? Icons.swap
                   : row.cardType === "sentence" ? Icons.noteText
                   : row.cardType === "cloze" ? Icons.textbox : Icons.cardOutline
            color: row.colors.onSurfaceVariant
            Layout.alignment: Qt.AlignTop
            Layout.topMargin: 4
        }
        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true
            Label {
                text: row.title
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                maximumLineCount: 2
                font.pixelSize: App.theme.fonts.bodyLarge.size
                color: row.colors.onSurface
                Layout.fillWidth: true
            }
            Label {
                visible: text.length > 0
                text: row.subtitle
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                maximumLineCount: 2
                font.pixelSize: App.theme.fonts.bodyMedium.size
                color: row.colors.onSurfaceVariant
                Layout.fillWidth: true
            }
            Label {
                objectName: "tagLine"
                visible: text.length > 0
                text: row.tagLine
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: App.theme.fonts.labelSmall.size
                color: row.colors.onSurfaceVariant
                Layout.fillWidth: true
                Layout.topMargin: 4
            }
        }
        IconButton {
            objectName: "speakCardButton"
            glyph: Icons.speak
            text: App.l10n.strings.speak
            focusPolicy: Qt.NoFocus
            onClicked: row.speakRequested()
        }
        IconButton {
            objectName: "cardMenuButton"
            glyph: Icons.dotsVertical
            text: App.l10n.strings.format("cardActions", { name: row.title })
            focusPolicy: Qt.NoFocus
            onClicked: row.openMenu()
        }
    }

    Component {
        id: menuComponent
        CardMenu {}
    }
    Connections {
        target: row.menu
        function onEditChosen() { row.editRequested() }
        function onSpeakChosen() { row.speakRequested() }
        function onDeleteChosen() { row.deleteRequested() }
    }
}
