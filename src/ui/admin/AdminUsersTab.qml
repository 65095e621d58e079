import QtQuick
import Mnemara.Ui
import QtQuick.Controls.Material
import QtQuick.Layouts
import Mnemara.L10n
import Mnemara.Theme

// The users, 50 to a page, filtered by a part of the e-mail (Enter searches; typing alone
// does not). From the two-pane width the selected user's detail shows beside the list;
// below it a chosen user opens the detail page (`detailRequested`).
FocusScope {
    id: tab

    required property AdminState admin
    required property PaneLayout layout
    readonly property catalogueTexts texts: App.l10n.strings
    readonly property themePalette colors: App.theme.palette
    signal detailRequested()

    // Tab into the page lands in the search field first.
    Component.onCompleted: field.input.focus = true
    // Escape in the field empties it (and shows every user again) before it closes the page.
    Keys.onEscapePressed: event => {
        if (field.input.activeFocus && field.text.length > 0) {
            field.text = ""
            if (admin.query.length > 0)
                admin.search("")
        } else {
            event.accepted = false
        }
    }
    // The chosen user was deleted: the focus goes from the emptied detail to the list.
    // (After the focus change that put it there: Qt Quick ignores a new one during it.)
    readonly property bool focusInEmptyDetail: detailPane.activeFocus && !admin.selected.valid
    Timer {
        interval: 0
        running: tab.focusInEmptyDetail
        onTriggered: list.forceActiveFocus()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            spacing: 4
            Layout.fillWidth: true
            // The field's icon lines up with the rows' icons.
            Layout.leftMargin: 12
            Layout.rightMargin: 8
            Layout.topMargin: 8
            Layout.bottomMargin: 8

            OutlinedField {
                id: field
                objectName: "userSearchField"
                leadingGlyph: Icons.magnify
                placeholderText: tab.texts.searchByEmail
                dense: true
                Layout.fillWidth: true
                Layout.maximumWidth: 480
                onSubmitted: tab.admin.search(text)
                trailing: IconButton {
                    objectName: "clearUserSearch"
                    visible: field.text.length > 0
                    glyph: Icons.close
                    text: tab.texts.clearSearch
                    focusPolicy: Qt.NoFocus
                    onClicked: {
                        field.text = ""
                        tab.admin.search("")
                        field.input.forceActiveFocus()
                    }
                }
            }
            Item { Layout.fillWidth: true }
            Label {
                objectName: "userTotal"
                text: tab.texts.total + ": " + tab.admin.total
                font.pixelSize: App.theme.fonts.labelLarge.size
                font.weight: Font.Medium
                color: tab.colors.onSurfaceVariant
                Layout.leftMargin: 8
                Layout.rightMargin: 4
            }
            IconButton {
                objectName: "previousPageButton"
                glyph: Icons.chevronLeft
                text: tab.texts.previousPage
                enabled: tab.admin.canGoBack
                onClicked: tab.admin.prevPage()
            }
            IconButton {
                objectName: "nextPageButton"
                glyph: Icons.chevronRight
                text: tab.texts.nextPage
                enabled: tab.admin.canGoOn
                onClicked: tab.admin.nextPage()
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            AdminUserList {
                id: list
                objectName: "adminUserList"
                admin: tab.admin
                wide: tab.layout.twoPane
                width: tab.layout.listWidth
                height: parent.height
                onActivated: user => {
                    tab.admin.select(user)
                    if (!tab.layout.twoPane)
                        tab.detailRequested()
                }
            }
            Rectangle {
                visible: tab.layout.twoPane
                x: list.width
                width: 1
                height: parent.height
                color: tab.colors.outlineVariant
            }
            AdminUserDetail {
                id: detailPane
                objectName: "adminUserDetailPane"
                visible: tab.layout.twoPane
                admin: tab.admin
                x: list.width + 1
                width: parent.width - x
                height: parent.height
            }
        }
    }
}
