import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Mnemara.State
import Mnemara.Ui
import Mnemara.L10n
import Mnemara.Theme

// Studying: the landing view with the due count, the session with the current card and
// the rating buttons, and the summary. The session lives in the product state.
FocusScope {
    id: screen

    property string deckId: ""
    // Opened for one deck on a page of its own: a back button in the title bar.
    property bool showBack: false
    signal back()
    readonly property ReviewSession session: App.product.session
    readonly property catalogueTexts texts: App.l10n.strings
    readonly property themePalette colors: App.theme.palette
    readonly property typeScale type: App.theme.fonts
    readonly property bool showSummary: session.active && session.done
    readonly property bool showSession: session.active && session.hasCurrentCard
    readonly property var face: App.cardFace(session.currentCard)
    // A one-line notice and its margin.
    readonly property real noticeRoom: 80

    // Space, Enter and 1–4 act wherever the focus is on this screen (ReviewKeys reads
    // them first); the screen's buttons take the focus by Tab only, so a click leaves it
    // where it was; it comes back to the screen after every step (only while the screen
    // shows: a session changing behind another page leaves the focus where the user is).
    function takeFocus() {
        if (screen.visible)
            keyArea.forceActiveFocus()
    }
    // The interval a rating would give, or nothing while no preview is known.
    function previewText(rating) {
        return session.previews.length === 4 ? screen.texts.interval(session.previews[rating - 1]) : ""
    }

    ReviewScope {
        id: scope
        product: App.product
        deckId: screen.deckId
    }
    ReviewKeys {
        id: keys
        session: screen.session
        scope: screen
        onActed: App.playClick()
    }
    Timer {
        id: focusLater
        interval: 0
        onTriggered: screen.takeFocus()
    }
    Connections {
        target: screen.session
        function onStartFailed() { App.notices.showFailure(screen.texts.actionFailed) }
        function onRatingFailed() { App.notices.showFailure(screen.texts.actionFailed) }
        function onCurrentChanged() { focusLater.restart() }
        function onActiveChanged() { focusLater.restart() }
        function onRevealedChanged() { focusLater.restart() }
    }
    onVisibleChanged: if (visible) focusLater.restart()

    Item {
        id: keyArea
        objectName: "reviewKeys"
        anchors.fill: parent
        focus: true
    }

    // App bar.
    RowLayout {
        id: appBar
        width: parent.width
        height: 64
        IconButton {
            objectName: "backButton"
            focusPolicy: Qt.TabFocus
            visible: screen.showBack
            glyph: Icons.arrowLeft
            tint: screen.colors.onSurface
            text: screen.texts.back
            Layout.leftMargin: 4
            onClicked: screen.back()
        }
        Label {
            text: screen.texts.review
            font.pixelSize: screen.type.titleLarge.size
            color: screen.colors.onSurface
            Layout.leftMargin: screen.showBack ? 4 : 16
            Layout.fillWidth: true
            Accessible.role: Accessible.Heading
        }
        M3Button {
            objectName: "finishButton"
            focusPolicy: Qt.TabFocus
            variant: "text"
            visible: screen.session.active && !screen.session.done
            text: screen.texts.exitReview
            onClicked: screen.session.end()
        }
        // Where the sync button stands: its 48 and 8 around the same centre.
        SyncIndicator { Layout.leftMargin: 8; Layout.rightMargin: 16 }
        ToolButton {
            objectName: "syncButton"
            focusPolicy: Qt.TabFocus
            visible: !App.product.status.syncing
            contentItem: Icon { glyph: Icons.sync; color: screen.colors.onSurfaceVariant }
            Accessible.name: screen.texts.syncNow
            ToolTip.text: screen.texts.syncNow
            ToolTip.visible: hovered
            onClicked: App.product.syncNow()
            Layout.rightMargin: 8
        }
    }

    Item {
        anchors.top: appBar.bottom
        width: parent.width
        anchors.bottom: parent.bottom

        // Landing: the due count and the start button (or that nothing is due), and under
        // them the statistics of the same cards.
        FocusFlickable {
            id: landingView
            objectName: "landingView"
            visible: !screen.showSession && !screen.showSummary
            anchors.fill: parent
            contentHeight: landingColumn.height + 48

            ColumnLayout {
                id: landingColumn
                width: Math.min(720, landingView.width - 32)
                x: (landingView.width - width) / 2
                y: 24
                spacing: 0

                // A long first sync: how far it is, above what it has brought so far.
                Column {
                    objectName: "syncProgress"
                    visible: App.product.status.syncing && App.product.status.syncTotal > 0
                    spacing: 8
                    Layout.fillWidth: true
                    Layout.bottomMargin: 16
                    Label {
                        text: visible ? App.l10n.strings.syncProgress(App.product.status.syncPulled,
                                                                      App.product.status.syncTotal) : ""
                        color: screen.colors.onSurfaceVariant
                        anchors.horizontalCenter: parent.horizontalCenter
                    }
                    ProgressBar {
                        width: parent.width
                        value: App.product.status.syncTotal > 0
                               ? App.product.status.syncPulled / App.product.status.syncTotal : 0
                        Accessible.name: screen.texts.syncing
                    }
                }
                Column {
                    objectName: "landing"
                    visible: scope.counted && scope.dueCount > 0
                    spacing: 8
                    Layout.alignment: Qt.AlignHCenter
                    Label { text: screen.texts.today; color: screen.colors.onSurfaceVariant; anchors.horizontalCenter: parent.horizontalCenter }
                    Label {
                        objectName: "dueCount"
                        text: App.dueCountText(scope.dueCount)
                        font.pixelSize: screen.type.displayMedium.size
                        color: screen.colors.onSurface
                        anchors.horizontalCenter: parent.horizontalCenter
                    }
                    Label {
                        text: App.l10n.strings.format("cardsDue", { count: scope.dueCount })
                        color: screen.colors.onSurfaceVariant
                        anchors.horizontalCenter: parent.horizontalCenter
                    }
                    M3Button {
                        objectName: "startButton"
                        focusPolicy: Qt.TabFocus
                        enabled: !screen.session.startingReview
                        busy: screen.session.startingReview
                        text: screen.texts.startReview
                        anchors.horizontalCenter: parent.horizontalCenter
                        onClicked: screen.session.startFor(screen.deckId)
                    }
                }
                LandingNotice {
                    objectName: "countFailed"
                    visible: scope.failed
                    glyph: Icons.alert
                    title: screen.texts.actionFailed
                    Layout.fillWidth: true
                    M3Button {
                        objectName: "countRetry"
                        focusPolicy: Qt.TabFocus
                        variant: "outlined"
                        text: screen.texts.retry
                        anchors.horizontalCenter: parent.horizontalCenter
                        onClicked: scope.retry()
                    }
                }
                LandingNotice {
                    objectName: "nothingDue"
                    visible: scope.counted && scope.dueCount === 0
                    glyph: Icons.doneAll
                    title: screen.texts.nothingDue
                    message: screen.texts.nothingDueMessage
                    Layout.fillWidth: true
                }
                StatisticsBlock {
                    objectName: "statistics"
                    deckId: screen.deckId
                    Layout.fillWidth: true
                    Layout.topMargin: 16
                }
            }
        }

        // The session.
        ColumnLayout {
            objectName: "session"
            visible: screen.showSession
            anchors.fill: parent
            anchors.margins: 16
            // Room for the notice after each rating (with its Undo) is kept all the time, so
            // the buttons do not move under the pointer when it comes and goes; only a
            // taller notice lifts them.
            anchors.bottomMargin: 16 + Math.max(screen.noticeRoom, App.notices.covered)
            Behavior on anchors.bottomMargin { NumberAnimation { duration: 150; easing.type: Easing.OutCubic } }
            spacing: 12

            ProgressBar {
                Layout.fillWidth: true
                value: screen.session.length > 0 ? screen.session.index / screen.session.length : 0
                Accessible.name: screen.texts.review
                Accessible.description: (screen.session.index + 1) + " / " + screen.session.length
            }
            RowLayout {
                Layout.fillWidth: true
                Label {
                    objectName: "position"
                    text: (screen.session.index + 1) + " / " + screen.session.length
                    color: screen.colors.onSurfaceVariant
                }
                Item { Layout.fillWidth: true }
                Label {
                    text: screen.texts.keyboardHint
                    color: screen.colors.onSurfaceVariant
                    font.pixelSize: screen.type.bodySmall.size
                }
            }
            RevealCard {
                objectName: "card"
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.maximumWidth: 720
                Layout.alignment: Qt.AlignHCenter
                face: screen.face
                revealed: screen.session.revealed
                deckId: screen.session.currentCard.deckId
                cardId: screen.session.currentCard.id
                mediaId: screen.session.currentCard.ttsMediaId
                onRevealRequested: keys.reveal()
            }
            // One row of four equal buttons, as wide as the card.
            RowLayout {
                objectName: "ratings"
                visible: screen.session.revealed
                spacing: 8
                Layout.fillWidth: true
                Layout.maximumWidth: 720
                Layout.alignment: Qt.AlignHCenter
                RatingButton {
                    objectName: "rate1"; rating: 1; label: screen.texts.again; emphasis: "danger"
                    preview: screen.previewText(1)
                    Layout.fillWidth: true
                    onClicked: keys.rate(rating)
                }
                RatingButton {
                    objectName: "rate2"; rating: 2; label: screen.texts.hard
                    preview: screen.previewText(2)
                    Layout.fillWidth: true
                    onClicked: keys.rate(rating)
                }
                RatingButton {
                    objectName: "rate3"; rating: 3; label: screen.texts.good; emphasis: "primary"
                    preview: screen.previewText(3)
                    Layout.fillWidth: true
                    onClicked: keys.rate(rating)
                }
                RatingButton {
                    objectName: "rate4"; rating: 4; label: screen.texts.easy
                    preview: screen.previewText(4)
                    Layout.fillWidth: true
                    onClicked: keys.rate(rating)
                }
            }
            M3Button {
                objectName: "showAnswerButton"
                focusPolicy: Qt.TabFocus
                visible: !screen.session.revealed
                text: screen.texts.showAnswer
                Layout.alignment: Qt.AlignHCenter
                onClicked: keys.reveal()
            }
        }

        // The summary.
        Flickable {
            objectName: "summary"
            visible: screen.showSummary
            anchors.fill: parent
            // Room to scroll the buttons clear of a notice.
            contentHeight: summary.height + 48 + App.notices.covered
            ColumnLayout {
                id: summary
                width: Math.min(420, parent.width - 32)
                x: (parent.width - width) / 2
                y: 24
                spacing: 8
                Icon { glyph: Icons.doneAll; size: 48; color: screen.colors.onSurfaceVariant; Layout.alignment: Qt.AlignHCenter }
                Label {
                    text: screen.texts.sessionComplete
                    font.pixelSize: screen.type.headlineSmall.size
                    color: screen.colors.onSurface
                    Layout.alignment: Qt.AlignHCenter
                    Accessible.role: Accessible.Heading
                }
                Label {
                    text: screen.texts.sessionCompleteMessage
                    color: screen.colors.onSurfaceVariant
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    Layout.fillWidth: true
                }
                Label {
                    objectName: "reviewedCount"
                    text: screen.session.reviewedCount
                    font.pixelSize: screen.type.displaySmall.size
                    color: screen.colors.onSurface
                    Layout.alignment: Qt.AlignHCenter
                }
                Label { text: screen.texts.reviewed; color: screen.colors.onSurfaceVariant; Layout.alignment: Qt.AlignHCenter }
                Label {
                    text: screen.texts.ratingBreakdown
                    font.pixelSize: screen.type.titleSmall.size
                    color: screen.colors.onSurfaceVariant
                    Accessible.role: Accessible.Heading
                    Layout.topMargin: 16
                }
                SummaryRow { label: screen.texts.again; count: screen.session.ratingCounts[0]; Layout.fillWidth: true }
                SummaryRow { label: screen.texts.hard; count: screen.session.ratingCounts[1]; Layout.fillWidth: true }
                SummaryRow { label: screen.texts.good; count: screen.session.ratingCounts[2]; Layout.fillWidth: true }
                SummaryRow { label: screen.texts.easy; count: screen.session.ratingCounts[3]; Layout.fillWidth: true }
                RowLayout {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: 16
                    spacing: 8
                    M3Button { objectName: "finishSummary"; text: screen.texts.exitReview; variant: "outlined"; focusPolicy: Qt.TabFocus; onClicked: screen.session.end() }
                    M3Button { objectName: "restartButton"; text: screen.texts.restart; focusPolicy: Qt.TabFocus; onClicked: screen.session.restartSession() }
                }
            }
        }
    }
}
