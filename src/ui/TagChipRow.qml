import QtQuick
import Mnemara.Ui
import QtQuick.Controls.Material

// The search screen's tag chips in one scrolling row: "{tag} · {count}", selected while
// the tag filters the search.
ListView {
    id: row

    signal toggled(string tagLower)

    orientation: ListView.Horizontal
    spacing: 8
    leftMargin: 16
    rightMargin: 16
    clip: true
    boundsBehavior: Flickable.StopAtBounds

    delegate: FilterChip {
        required property string tag
        required property string tagLower
        required property int cardCount
        objectName: "tagChip_" + tagLower
        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
        text: App.l10n.format("tagWithCount", { tag: tag, count: cardCount })
        onClicked: (ListView.view as TagChipRow).toggled(tagLower)
    }
}
