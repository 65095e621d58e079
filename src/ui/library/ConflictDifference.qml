import QtQuick
import Mnemara.Ui
import QtQuick.Controls.Material
import Mnemara.L10n
import Mnemara.Theme

// One field of a conflict: its label, then this device's value beside the other device's
// (a dash there when the other device deleted the whole).
Item {
    id: difference

    required property var modelData
    readonly property bool deleted: modelData.deleted === true
    readonly property catalogueTexts texts: App.l10n.strings
    readonly property themePalette colors: App.theme.palette
    readonly property string label: texts.fieldLabel(modelData.field)
    readonly property string mine: shown(modelData.mine)
    readonly property string theirs: deleted ? "—" : shown(modelData.theirs)
    readonly property real columnWidth: (width - 16) / 2

    // A stored value as a person reads it.
    function shown(value) {
        if (value.length === 0)
            return "—"
        if (modelData.field === "card_type")
            return texts.typeLabel(value)
        if (modelData.field === "language" || modelData.field === "translation_language")
            return App.actions.languageLabel(value, App.l10n.languageCode)
        return value
    }

    implicitHeight: name.height + 2 + Math.max(mineValue.height, theirValue.height)
    Accessible.role: Accessible.StaticText
    Accessible.name: label + ": " + texts.thisDevice + " " + mine + ", " + texts.otherDevice + " "
                     + (deleted ? texts.deletedElsewhere : theirs)

    Label {
        id: name
        width: difference.width
        text: difference.label
        elide: Text.ElideRight
        font.pixelSize: App.theme.fonts.labelMedium.size
        color: difference.colors.onSurfaceVariant
    }
    Label {
        id: mineValue
        objectName: "mine"
        y: name.height + 2
        width: difference.columnWidth
        text: difference.mine
        wrapMode: Text.Wrap
        font.pixelSize: App.theme.fonts.bodyLarge.size
        color: difference.colors.onSurface
    }
    Label {
        id: theirValue
        objectName: "theirs"
        x: difference.columnWidth + 16
        y: name.height + 2
        width: difference.columnWidth
        text: difference.theirs
        wrapMode: Text.Wrap
        font.pixelSize: App.theme.fonts.bodyLarge.size
        color: difference.colors.onSurface
    }
}
