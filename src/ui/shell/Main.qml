import QtQuick
import Mnemara.Ui
import QtQuick.Controls.Material
import Mnemara.State

// The window: the sign-in screen while nobody is signed in, else the home shell of the
// signed-in user (a new user id builds a new shell). Colours come from the scheme roles.
ApplicationWindow {
    id: window
    // Placed and shown by the application root, where it was last time (WindowMemory).
    visible: false
    title: App.productName

    Material.theme: App.theme.dark ? Material.Dark : Material.Light
    Material.primary: App.theme.palette.primary
    Material.accent: App.theme.palette.primary
    Material.background: App.theme.palette.surface
    Material.foreground: App.theme.palette.onSurface
    color: App.theme.palette.surface
    // Material 3 labels are in sentence case.
    font.capitalization: Font.MixedCase
    Behavior on color { ColorAnimation { duration: 200 } }

    onActiveChanged: if (active) App.appResumed()

    Shortcut {
        sequences: App.shortcuts.sequences("quit")
        onActivated: window.close()
    }

    Loader {
        objectName: "signInLoader"
        anchors.fill: parent
        active: !App.auth.signedIn
        sourceComponent: AuthScreen {}
    }
    Repeater {
        id: shells
        model: App.auth.signedIn ? [App.auth.userId] : []
        // One shell per signed-in account: another account gets a fresh one.
        HomeShell {
            objectName: "homeShell"
            anchors.fill: parent
        }
    }
    NoticeBar {
        z: 10
        bottomInset: shells.count > 0 ? (shells.itemAt(0) as HomeShell).noticeInset : 0
    }
}
