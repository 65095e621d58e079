import QtQuick
import Mnemara.Ui

// The administration state's last failure until it is dismissed: a refusal to act on
// oneself or on the last administrator, or anything else that went wrong.
Banner {
    id: banner

    required property AdminState admin

    objectName: "adminError"
    visible: admin.error.length > 0 && !admin.forbidden
    glyph: Icons.alertCircle
    message: admin.error === "conflict" ? App.l10n.strings.adminConflict : App.l10n.strings.actionFailed
    actionText: App.l10n.strings.close
    color: App.theme.palette.errorContainer
    foreground: App.theme.palette.onErrorContainer
    onAction: admin.dismissError()
}
