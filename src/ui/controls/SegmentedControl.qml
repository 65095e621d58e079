import QtQuick
import Mnemara.Ui
import QtQuick.Controls.Material
import Mnemara.Theme

// A Material 3 segmented button with up to three segments and exactly one selected.
// `options` holds {value, label}; choosing the selected segment again does nothing.
Row {
    id: control
    // Neighbouring segments share their border line.
    spacing: -1

    property var options: []
    property string current
    signal chosen(string value)

    function choose(index) {
        const option = options[index]
        if (option && option.value !== current)
            chosen(option.value)
    }

    Segment {
        visible: control.options.length > 0
        label: control.options.length > 0 ? control.options[0].label : ""
        selected: control.options.length > 0 && control.options[0].value === control.current
        first: true
        last: control.options.length === 1
        onClicked: control.choose(0)
    }
    Segment {
        visible: control.options.length > 1
        label: control.options.length > 1 ? control.options[1].label : ""
        selected: control.options.length > 1 && control.options[1].value === control.current
        last: control.options.length === 2
        onClicked: control.choose(1)
    }
    Segment {
        visible: control.options.length > 2
        label: control.options.length > 2 ? control.options[2].label : ""
        selected: control.options.length > 2 && control.options[2].value === control.current
        last: control.options.length === 3
        onClicked: control.choose(2)
    }
}
