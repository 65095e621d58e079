import QtQuick
import Mnemara.Ui
import Mnemara.L10n
import Mnemara.Theme
import QtQuick.Controls.Material
import QtQuick.Layouts
import Mnemara.State

// The two-step sign-in: e-mail, then the one-time code. All logic is AuthState's.
Item {
    id: screen

    readonly property AuthState auth: App.auth
    readonly property catalogueTexts texts: App.l10n.strings
    readonly property themePalette colors: App.theme.palette
    readonly property typeScale type: App.theme.fonts

    function errorText(error) {
        switch (error) {
        case AuthState.InvalidEmail: return texts.authErrorInvalidEmail
        case AuthState.InvalidCode: return texts.authErrorInvalidCode
        case AuthState.CodeRejected: return texts.authErrorCodeRejected
        case AuthState.TooManyRequests: return texts.authErrorTooManyRequests
        case AuthState.ServerUnavailable: return texts.authErrorServerUnavailable
        case AuthState.Network: return texts.authErrorNetwork
        case AuthState.RestoreFailed: return texts.authErrorRestoreFailed
        case AuthState.Unknown: return texts.authErrorUnknown
        }
        return ""
    }
    function submit() {
        if (auth.busy)
            return
        if (auth.codeSent)
            auth.submitCode(codeField.text)
        else
            auth.submitEmail(emailField.text)
    }
    // After an error or a step change the current step's field takes the keyboard.
    function focusCurrentField() {
        if (auth.busy || auth.restoring)
            return
        if (auth.codeSent)
            codeField.forceActiveFocus()
        else
            emailField.forceActiveFocus()
    }

    Timer {
        id: focusLater
        interval: 0
        onTriggered: screen.focusCurrentField()
    }
    Connections {
        target: screen.auth
        function onChanged() { focusLater.restart() }
    }
    Component.onCompleted: focusLater.restart()

    Column {
        objectName: "restoring"
        anchors.centerIn: parent
        visible: screen.auth.restoring
        spacing: 16
        BusyIndicator { anchors.horizontalCenter: parent.horizontalCenter; running: parent.visible }
        Label {
            text: screen.texts.loading
            color: screen.colors.onSurfaceVariant
            anchors.horizontalCenter: parent.horizontalCenter
        }
    }

    Flickable {
        anchors.fill: parent
        visible: !screen.auth.restoring
        contentHeight: Math.max(height, card.height + 48)
        clip: true

        Pane {
            id: card
            objectName: "signInCard"
            width: Math.min(420, screen.width - 32)
            anchors.centerIn: parent
            padding: 24
            Material.elevation: 0
            background: Rectangle { radius: 28; color: screen.colors.surfaceContainerLow }

            ColumnLayout {
                width: parent.width
                spacing: 12

                Icon {
                    glyph: Icons.book
                    size: 48
                    color: screen.colors.primary
                    Layout.alignment: Qt.AlignHCenter
                }
                Label {
                    text: App.productName
                    font.pixelSize: screen.type.headlineSmall.size
                    color: screen.colors.onSurface
                    Layout.alignment: Qt.AlignHCenter
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Label {
                    text: screen.texts.signIn
                    color: screen.colors.onSurfaceVariant
                    Layout.alignment: Qt.AlignHCenter
                }
                TextField {
                    id: emailField
                    objectName: "emailField"
                    Layout.fillWidth: true
                    placeholderText: screen.texts.email
                    inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
                    enabled: !screen.auth.codeSent && !screen.auth.busy
                    leftPadding: 40
                    Icon { glyph: Icons.email; size: 20; color: screen.colors.onSurfaceVariant; x: 10; anchors.verticalCenter: parent.verticalCenter }
                    Accessible.name: screen.texts.email
                    Keys.onReturnPressed: screen.submit()
                    Keys.onEnterPressed: screen.submit()
                }
                TextField {
                    id: codeField
                    objectName: "codeField"
                    Layout.fillWidth: true
                    visible: screen.auth.codeSent
                    placeholderText: screen.texts.code
                    inputMethodHints: Qt.ImhDigitsOnly
                    enabled: !screen.auth.busy
                    leftPadding: 40
                    Icon { glyph: Icons.pin; size: 20; color: screen.colors.onSurfaceVariant; x: 10; anchors.verticalCenter: parent.verticalCenter }
                    Accessible.name: screen.texts.code
                    Keys.onReturnPressed: screen.submit()
                    Keys.onEnterPressed: screen.submit()
                }
                RowLayout {
                    objectName: "errorRow"
                    visible: screen.auth.error !== AuthState.None
                    spacing: 8
                    Layout.fillWidth: true
                    Icon { glyph: Icons.alert; size: 18; color: screen.colors.error }
                    Label {
                        objectName: "errorText"
                        text: screen.errorText(screen.auth.error)
                        color: screen.colors.error
                        wrapMode: Text.Wrap
                        Layout.fillWidth: true
                        Accessible.role: Accessible.AlertMessage
                        Accessible.name: text
                    }
                }
                M3Button {
                    objectName: "mainButton"
                    Layout.fillWidth: true
                    Layout.topMargin: 8
                    enabled: !screen.auth.busy
                    busy: screen.auth.busy
                    text: screen.auth.codeSent ? screen.texts.verify : screen.texts.sendCode
                    onClicked: screen.submit()
                }
                M3Button {
                    objectName: "changeEmailButton"
                    variant: "text"
                    visible: screen.auth.codeSent
                    enabled: !screen.auth.busy
                    text: screen.texts.changeEmail
                    Layout.alignment: Qt.AlignHCenter
                    onClicked: screen.auth.changeEmail()
                }
            }
        }
    }
}
