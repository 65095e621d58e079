import QtQuick
import Mnemara.Ui
import Mnemara.L10n
import Mnemara.Theme
import QtQuick.Controls.Material
import QtQuick.Layouts

// The current card. Before the answer shows, the whole card is one button that reveals it,
// with a focus ring while it has the keyboard.
AbstractButton {
    id: card

    property var face: ({})
    property bool revealed: false
    property string deckId: ""
    property string cardId: ""
    property string mediaId: ""
    readonly property themePalette colors: App.theme.palette
    readonly property typeScale type: App.theme.fonts
    signal revealRequested()

    enabled: !revealed
    focusPolicy: revealed ? Qt.NoFocus : Qt.StrongFocus
    Accessible.role: revealed ? Accessible.Pane : Accessible.Button
    Accessible.name: revealed ? (face.question ?? "") : App.l10n.strings.showAnswer
    Accessible.description: revealed ? "" : App.l10n.strings.tapToReveal
    onClicked: revealRequested()

    // Focus ring: 2 pixels, a small gap outside the card, in the primary colour.
    Rectangle {
        anchors.fill: parent
        anchors.margins: -4
        radius: 20
        color: "transparent"
        border.width: 2
        border.color: card.colors.primary
        opacity: card.visualFocus && !card.revealed ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 120 } }
    }

    background: Rectangle {
        radius: 16
        color: card.revealed ? card.colors.surfaceContainer : card.colors.surfaceContainerLow
    }

    contentItem: Item {}

    Flickable {
        anchors.fill: parent
        clip: true
        contentHeight: content.height + 48
        ColumnLayout {
            id: content
            x: 24
            y: 24
            width: parent.width - 48
            spacing: 12
            RowLayout {
                Layout.fillWidth: true
                TextEdit {
                    objectName: "question"
                    text: card.face.question ?? ""
                    readOnly: true
                    selectByMouse: true
                    wrapMode: Text.Wrap
                    color: card.colors.onSurface
                    font.pixelSize: card.type.headlineSmall.size
                    Layout.fillWidth: true
                }
                ToolButton {
                    objectName: "playAudioButton"
                    visible: card.mediaId.length > 0
                    enabled: !App.audioLoading
                    contentItem: Icon { glyph: Icons.play; color: card.colors.onSurfaceVariant; visible: !App.audioLoading }
                    BusyIndicator { anchors.centerIn: parent; width: 24; height: 24; running: App.audioLoading; visible: running }
                    Accessible.name: App.audioLoading ? App.l10n.strings.loading : App.l10n.strings.playAudio
                    ToolTip.text: App.audioLoading ? App.l10n.strings.loading : App.l10n.strings.playAudio
                    ToolTip.visible: hovered
                    onClicked: App.playCardAudio(card.cardId, card.mediaId)
                }
                ToolButton {
                    objectName: "speakButton"
                    contentItem: Icon { glyph: Icons.speak; color: card.colors.onSurfaceVariant }
                    Accessible.name: App.l10n.strings.speak
                    ToolTip.text: App.l10n.strings.speak
                    ToolTip.visible: hovered
                    onClicked: App.speak(card.revealed ? card.face.question + ". " + card.face.answer : card.face.question,
                                         card.deckId)
                }
            }
            Label {
                visible: text.length > 0
                text: card.face.questionDetail ?? ""
                color: card.colors.onSurfaceVariant
                font.pixelSize: card.type.bodyLarge.size
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
            Rectangle { visible: card.revealed; height: 1; color: card.colors.outlineVariant; Layout.fillWidth: true }
            TextEdit {
                objectName: "answer"
                visible: card.revealed
                text: card.face.answer ?? ""
                readOnly: true
                selectByMouse: true
                wrapMode: Text.Wrap
                color: card.colors.onSurface
                font.pixelSize: card.type.headlineSmall.size
                Layout.fillWidth: true
            }
            Label {
                visible: card.revealed && text.length > 0
                text: card.face.answerDetail ?? ""
                color: card.colors.onSurfaceVariant
                font.pixelSize: card.type.bodyLarge.size
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
            Label {
                visible: !card.revealed
                text: App.l10n.strings.tapToReveal
                color: card.colors.onSurfaceVariant
                font.pixelSize: card.type.bodySmall.size
            }
        }
    }
}
