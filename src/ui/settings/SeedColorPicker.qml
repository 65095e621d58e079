import QtQuick
import Mnemara.Ui
import QtQuick.Controls.Material
import Mnemara.Theme

// The seed colour presets as swatches in a wrapping row, and a caption naming the
// selected one. `chosen` carries the preset's hex; the caller decides what follows.
Column {
    id: picker

    property alias seedHex: presets.seedHex
    signal chosen(string hex)

    spacing: 12
    Accessible.role: Accessible.Grouping
    Accessible.name: presets.caption

    SeedPickerModel {
        id: presets
        dark: App.theme.dark
        l10n: App.l10n
    }

    Flow {
        width: picker.width
        spacing: 8
        Repeater {
            model: presets.swatches
            delegate: Swatch {
                objectName: "swatch_" + swatch.key
            }
            onItemAdded: (index, item) => {
                const swatch = item as Swatch
                swatch.clicked.connect(() => picker.chosen(swatch.swatch.hex))
            }
        }
    }
    Label {
        objectName: "seedCaption"
        width: picker.width
        text: presets.caption
        wrapMode: Text.Wrap
        font.pixelSize: App.theme.fonts.bodyMedium.size
        color: App.theme.palette.onSurfaceVariant
    }
}
