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
        required property bool selected
        objectName: "tagChip_" + tagLower
        checked: selected
        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
        text: App.l10n.strings.format("tagWithCount", { tag: tag, count: cardCount })
        onClicked: (ListView.view as TagChipRow).toggled(tagLower)
    }
}
