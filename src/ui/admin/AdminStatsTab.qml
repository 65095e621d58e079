import QtQuick
import Mnemara.Ui
import QtQuick.Controls.Material
import QtQuick.Layouts
import Mnemara.L10n

// The server's statistics: registered users first, then content and activity.
Item {
    id: tab

    required property AdminState admin
    readonly property catalogueTexts texts: App.l10n.strings
    readonly property adminStats stats: admin.stats

    ListSkeleton {
        objectName: "statsSkeleton"
        visible: !tab.stats.loaded
        anchors.fill: parent
        count: 6
        itemHeight: 48
        loadingLabel: tab.texts.loading
    }

    Flickable {
        objectName: "statsList"
        visible: tab.stats.loaded
        anchors.fill: parent
        contentHeight: column.implicitHeight + 48
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        ColumnLayout {
            id: column
            width: Math.min(720, tab.width - 32)
            x: (tab.width - width) / 2
            y: 24
            spacing: 0

            HeadlineMetric {
                caption: tab.texts.totalUsers
                value: tab.stats.users
                detail: tab.texts.statAdmins + ": " + tab.stats.admins + " · "
                        + tab.texts.statBanned + ": " + tab.stats.banned
                Layout.fillWidth: true
                Layout.leftMargin: 4
            }
            Divider { Layout.topMargin: 24; Layout.bottomMargin: 0 }
            SectionHeader { text: tab.texts.statsContent }
            StatRow { objectName: "statDecks"; label: tab.texts.statDecks; value: tab.stats.decks; Layout.fillWidth: true }
            StatRow { objectName: "statCards"; label: tab.texts.statCards; value: tab.stats.cards; Layout.fillWidth: true }
            StatRow { objectName: "statDueCards"; label: tab.texts.statDueCards; value: tab.stats.dueCards; Layout.fillWidth: true }
            Divider { Layout.topMargin: 8; Layout.bottomMargin: 0 }
            SectionHeader { text: tab.texts.statsActivity }
            StatRow { objectName: "statReviews"; label: tab.texts.statReviews; value: tab.stats.reviews; Layout.fillWidth: true }
            StatRow { label: tab.texts.statReviews24h; value: tab.stats.reviewsLast24h; Layout.fillWidth: true }
            StatRow { label: tab.texts.statReviews7d; value: tab.stats.reviewsLast7d; Layout.fillWidth: true }
            StatRow { label: tab.texts.statNewUsers7d; value: tab.stats.newUsersLast7d; Layout.fillWidth: true }
        }
    }
}
