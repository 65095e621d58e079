import QtQuick
import Mnemara.Ui
import QtQuick.Controls

// The administration area, opened from the settings on top of the shell. The console's
// statistics, users and audit log take this page over.
Item {
    id: page

    function close() { StackView.view.pop() }

    focus: true
    StackView.onActivated: forceActiveFocus()
    Keys.onEscapePressed: close()

    TopAppBar {
        width: parent.width
        showBack: true
        title: App.l10n.strings.adminConsole
        onBack: page.close()
    }
}
