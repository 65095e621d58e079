import QtQuick
import Mnemara.Ui
import Mnemara.L10n
import Mnemara.Theme
import QtQuick.Controls.Material
import QtQuick.Layouts

// The current card, scrolling when long. Before the answer shows, a click anywhere on the
// card outside its buttons reveals it, and for the keyboard and screen readers the card is
// one button with a focus ring. The speak and play buttons work before and after.
Item {
    id: card

    property var face: ({})
    property bool revealed: false
    property string deckId: ""
    property string cardId: ""
    property string mediaId: ""
    readonly property themePalette colors: App.theme.palette
    readonly property typeScale type: App.theme.fonts
    signal revealRequested()

    // Focus ring: 2 pixels, a small gap outside the card, in the primary colour.
    Rectangle {
        anchors.fill: parent
        anchors.margins: -4
        radius: 20
        color: "transparent"
        border.width: 2
        border.color: card.colors.primary
        opacity: revealArea.visualFocus && !card.revealed ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 120 } }
    }
    Rectangle {
        anchors.fill: parent
        radius: 16
        color: card.revealed ? card.colors.surfaceContainer : card.colors.surfaceContainerLow
    }

    Flickable {
        id: scroller
        objectName: "cardScroller"
        anchors.fill: parent
        clip: true
        contentHeight: Math.max(height, content.height + 48)
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        // Under the texts and the buttons: a press that no button takes reveals.
        AbstractButton {
            id: revealArea
            objectName: "revealArea"
            width: scroller.width
            height: scroller.contentHeight
            enabled: !card.revealed
            focusPolicy: Qt.TabFocus
            Accessible.role: Accessible.Button
            Accessible.name: App.l10n.strings.showAnswer
            Accessible.description: App.l10n.strings.tapToReveal
            Accessible.ignored: card.revealed
            background: null
            contentItem: null
            onClicked: card.revealRequested()
        }

        ColumnLayout {
            id: content
            x: 24
            y: 24
            width: scroller.width - 48
            spacing: 12
            RowLayout {
                Layout.fillWidth: true
                // Selectable once revealed; before, a press on it reveals like the card.
                TextEdit {
                    objectName: "question"
                    text: card.face.question ?? ""
                    readOnly: true
                    enabled: card.revealed
                    selectByMouse: true
                    wrapMode: Text.Wrap
                    color: card.colors.onSurface
                    font.pixelSize: card.type.headlineSmall.size
                    Layout.fillWidth: true
                }
                ToolButton {
                    objectName: "playAudioButton"
                    focusPolicy: Qt.TabFocus
                    visible: card.mediaId.length > 0
                    enabled: !App.audioLoading
                    contentItem: Icon { glyph: Icons.play; color: card.colors.onSurfaceVariant; visible: !App.audioLoading }
                    BusyIndicator { anchors.centerIn: parent; width: 24; height: 24; running: App.audioLoading; visible: running }
                    Accessible.name: App.audioLoading ? App.l10n.strings.loading : App.l10n.strings.playAudio
                    ToolTip.text: App.audioLoading ? App.l10n.strings.loading : App.l10n.strings.playAudio
                    ToolTip.visible: hovered
                    onClicked: App.playCardAudio(card.cardId, card.mediaId, card)
                }
                ToolButton {
                    objectName: "speakButton"
                    focusPolicy: Qt.TabFocus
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
