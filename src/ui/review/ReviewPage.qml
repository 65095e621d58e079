import QtQuick
import Mnemara.Ui
import QtQuick.Controls

// Reviewing one deck, opened from the deck's title bar on top of the shell. Back or
// Escape closes it.
FocusScope {
    id: page

    property string deckId

    function close() { StackView.view.pop() }

    StackView.onActivated: forceActiveFocus()
    Keys.onEscapePressed: close()

    ReviewScreen {
        anchors.fill: parent
        focus: true
        deckId: page.deckId
        showBack: true
        onBack: page.close()
    }
}
