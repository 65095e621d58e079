import QtQuick
import Mnemara.Ui
import QtQuick.Controls.Material
import QtQuick.Layouts
import Mnemara.L10n
import Mnemara.State

// The edits of this device that another device's changes replaced, kept until the person
// settles each one. Back or Escape closes it.
FocusScope {
    id: page

    readonly property catalogueTexts texts: App.l10n.strings
    readonly property ConflictList conflicts: App.product.conflicts

    function close() { StackView.view.pop() }

    StackView.onActivated: forceActiveFocus()
    Keys.onEscapePressed: close()
    // A settled conflict takes its buttons with it: the keyboard goes on from the page.
    Connections {
        target: page.conflicts
        function onCountChanged() {
            if (page.StackView.status === StackView.Active && !page.activeFocus)
                page.forceActiveFocus()
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        TopAppBar {
            title: page.texts.conflictsTitle
            showBack: true
            Layout.fillWidth: true
            onBack: page.close()
        }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            EmptyStateView {
                objectName: "noConflicts"
                visible: page.conflicts.count === 0
                anchors.fill: parent
                glyph: Icons.doneAll
                title: page.texts.noConflicts
                message: page.texts.noConflictsMessage
            }
            FocusFlickable {
                id: view
                objectName: "conflictList"
                visible: page.conflicts.count > 0
                anchors.fill: parent
                contentHeight: column.height + 32
                focus: true

                Column {
                    id: column
                    width: Math.min(view.width - 32, 840)
                    x: (view.width - width) / 2
                    y: 16
                    spacing: 12
                    Repeater {
                        model: page.conflicts
                        delegate: ConflictCard {
                            width: parent ? parent.width : 0
                            onSettle: (key, takeLocal) => App.actions.settleConflict(key, takeLocal, page)
                        }
                    }
                }
            }
        }
    }
}
