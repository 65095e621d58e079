// The administration page through its window: against a scripted console (paging, widths,
// numbers, time stamps, the keyboard, refusals, the access notice) and end to end against
// the account server in this process (ban, unban, role change, audit log).
#include "api/admin_api.h"
#include "api/api_errors.h"
#include "app/qml_plugins.h"

#include "app_window.h"

#include <QClipboard>
#include <QGuiApplication>

using namespace mnemara;
using test::adminEmail;
using test::email;

namespace {

// A console of 120 users answering at once; u0 is the caller, an administrator, and the
// server refuses to act on it (409). u5 never signed in.
class ScriptedConsole final : public AdminApi {
public:
    ScriptedConsole()
    {
        for (int i = 0; i < 120; ++i) {
            Json user{{"id", "u" + std::to_string(i)},
                      {"email", QStringLiteral("user%1@example.org").arg(i, 3, 10, QChar('0')).toStdString()},
                      {"role", i == 0 ? "admin" : "user"},
                      {"banned", false},
                      {"created_at", "2026-01-02T03:04:05.000Z"}};
            if (i != 5)
                user["last_login_at"] = "2026-12-14T21:05:00.000Z";
            users.push_back(user);
        }
    }

    std::vector<Json> users;
    Json stats = Json{{"users", 1234567}, {"admins", 2}, {"banned", 0}, {"decks", 999}, {"cards", 1000}};
    // Every call answers 403.
    bool forbidden = false;
    // What was asked of the server: {"ban", id, reason}, {"role", id, role}, …
    QList<QStringList> actions;

    QCoro::Task<Json> adminUsers(std::optional<QString> search, qint64 skip) override
    {
        refuseIfForbidden();
        Json page = Json::array();
        qint64 matching = 0;
        for (const Json &user : users)
            if (!search || toQString(user["email"].get<std::string>()).contains(*search)) {
                if (matching >= skip && matching < skip + 50)
                    page.push_back(user);
                ++matching;
            }
        co_return Json{{"users", page}, {"total", matching}};
    }
    QCoro::Task<Json> adminUser(QString userId) override
    {
        refuseIfForbidden();
        co_return Json(user(userId));
    }
    QCoro::Task<Json> adminBan(QString userId, QString reason) override
    {
        act({"ban", userId, reason});
        user(userId)["banned"] = true;
        user(userId)["banned_reason"] = toStd(reason);
        co_return Json(user(userId));
    }
    QCoro::Task<Json> adminUnban(QString userId) override
    {
        act({"unban", userId});
        user(userId)["banned"] = false;
        co_return Json(user(userId));
    }
    QCoro::Task<Json> adminSetRole(QString userId, QString role) override
    {
        act({"role", userId, role});
        user(userId)["role"] = toStd(role);
        co_return Json(user(userId));
    }
    QCoro::Task<> adminDeleteUser(QString userId) override
    {
        act({"delete", userId});
        std::erase_if(users, [&](const Json &u) { return u["id"] == toStd(userId); });
        co_return;
    }
    QCoro::Task<Json> adminAudit(QString cursor) override
    {
        refuseIfForbidden();
        if (cursor.isEmpty())
            co_return Json::parse(R"({"events": [
                {"action": "set_role", "actor_user_id": "u0", "target_user_id": "u1",
                 "before": {"role": "user"}, "after": {"role": "admin"}, "created_at": "2026-12-01T10:02:00Z"},
                {"action": "ban", "actor_user_id": "u0", "target_user_id": "u2",
                 "after": {"banned_reason": "spam"}, "created_at": "2026-12-02T10:02:00Z"}
            ], "next_cursor": "2", "has_more": true})");
        co_return Json::parse(R"({"events": [
            {"action": "unban", "actor_user_id": "u0", "target_user_id": "u2", "created_at": "2026-12-03T10:02:00Z"},
            {"action": "delete", "actor_user_id": "u0", "target_user_id": "u3", "created_at": "2026-12-04T10:02:00Z"},
            {"action": "purge", "created_at": "2026-12-05T10:02:00Z"}
        ], "has_more": false})");
    }
    QCoro::Task<Json> adminStats() override
    {
        refuseIfForbidden();
        co_return Json(stats);
    }

private:
    void refuseIfForbidden() const
    {
        if (forbidden)
            throw ApiException(403, QStringLiteral("administrators only"));
    }
    void act(QStringList action)
    {
        refuseIfForbidden();
        if (action.value(1) == QLatin1String("u0"))
            throw ApiException(409, QStringLiteral("not on yourself"));
        user(action.value(1));
        actions.append(action);

    }
    Json &user(const QString &id)
    {
        for (Json &user : users)
            if (user["id"] == toStd(id))
                return user;
        throw ApiException(404, QStringLiteral("no such user"));
    }
};

} // namespace

// The administration page of a signed-in window.
class ConsoleWindow : public test::AppWindow {
protected:
    void openConsole(int width, int height = 800)
    {
        // Tall enough for the whole settings list, as a person scrolls to its end.
        window->resize(width, 2000);
        click(width < 600 ? "bar2" : "rail2");
        QTRY_VERIFY(shown("adminEntry"));
        click("adminEntry");
        QTRY_VERIFY(shown("adminPage"));
        window->resize(width, height);
        QTRY_VERIFY(!item("shellStack")->property("busy").toBool());
    }
    // A dialog's item is gone, or hidden once the dialog has faded out (until then its
    // modal layer takes the clicks and keys).
    bool closed(const char *name) const { return !item(name) || !item(name)->isVisible(); }
    // Selects a tab and waits until its page has slid into place.
    void showTab(const char *tab, const char *page)
    {
        click(tab);
        QTRY_COMPARE(item(page)->mapToScene(QPointF(0, 0)).x(), 0.0);
    }
};

class AdminScreensTest : public QObject, public ConsoleWindow {
    Q_OBJECT

    std::shared_ptr<ScriptedConsole> console_;

    // Signs the administrator in and opens the console at this window size.
    void openConsole(int width, int height = 800)
    {
        signIn(adminEmail);
        ConsoleWindow::openConsole(width, height);
    }
    void openUsersTab()
    {
        showTab("usersTab", "usersPage");
        QTRY_COMPARE(textOf("userTotal"), QString("Total: %1").arg(console_->users.size()));
    }
    QQuickItem *userRow(int i) const
    {
        return item(QStringLiteral("userRow_user%1@example.org").arg(i, 3, 10, QChar('0')).toUtf8().constData());
    }
    bool enabled(const char *name) const { return item(name)->property("enabled").toBool(); }
    int listCount() const { return item("adminUserListView")->property("count").toInt(); }

private Q_SLOTS:
    void init()
    {
        console_ = std::make_shared<ScriptedConsole>();
        setUp(console_);
    }
    void cleanup() { tearDown(); }

    // 120 users: the first page offers only "Next page", the third (from 100) only
    // "Previous page"; each holds its share of the users.
    void pagingButtonsFollowThePage()
    {
        openConsole(1280);
        openUsersTab();
        QTRY_COMPARE(listCount(), 50);
        QVERIFY(!enabled("previousPageButton"));
        QVERIFY(enabled("nextPageButton"));
        click("nextPageButton");
        QTRY_VERIFY(userRow(50));
        click("nextPageButton");
        QTRY_COMPARE(listCount(), 20);
        QTRY_VERIFY(userRow(100));
        QVERIFY(enabled("previousPageButton"));
        QVERIFY(!enabled("nextPageButton"));
        click("previousPageButton");
        QTRY_COMPARE(listCount(), 50);
        QTRY_VERIFY(userRow(50));
        QVERIFY(enabled("nextPageButton"));
    }

    // The list beside the detail takes 30 % of the width, 280 to 380; below 880 it is alone
    // and a chosen user opens the detail page, which closes when the window widens again.
    void listWidthFollowsTheWindow_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<double>("listWidth");
        QTest::addColumn<bool>("besideTheDetail");
        QTest::newRow("879") << 879 << 879.0 << false;
        QTest::newRow("1000") << 1000 << 300.0 << true;
        QTest::newRow("2000") << 2000 << 380.0 << true;
    }
    void listWidthFollowsTheWindow()
    {
        QFETCH(int, width);
        QFETCH(double, listWidth);
        QFETCH(bool, besideTheDetail);
        openConsole(width);
        openUsersTab();
        nextFrame();
        QCOMPARE(item("adminUserList")->width(), listWidth);
        QCOMPARE(shown("adminUserDetailPane"), besideTheDetail);

        QTRY_VERIFY(userRow(5));
        click(userRow(5));
        QQuickItem *detail = besideTheDetail ? item("adminUserDetailPane") : nullptr;
        if (!besideTheDetail) {
            QTRY_VERIFY(shown("adminUserDetailPage"));
            detail = item("adminUserDetailPage");
        }
        QTRY_COMPARE(within(detail, "userEmail")->property("text").toString(), QString("user005@example.org"));
        QCOMPARE(within(detail, "userLastLogin")->property("text").toString(), QString("Last login: —"));
        QCOMPARE(within(detail, "userCreated")->property("text").toString(),
                 QString("Created: 2026-01-02 03:04 UTC"));
        if (!besideTheDetail) {
            window->resize(1000, 800);
            QTRY_VERIFY(!item("adminUserDetailPage"));
            QTRY_VERIFY(shown("adminUserDetailPane"));
            QCOMPARE(within(item("adminUserDetailPane"), "userEmail")->property("text").toString(),
                     QString("user005@example.org"));
        }
    }

    // Compact numbers on the statistics, exact ones for assistive technology; an absent
    // number reads as 0.
    void statisticsShowCompactNumbers()
    {
        openConsole(1280);
        QTRY_VERIFY(shown("statsList"));
        QCOMPARE(textOf("headlineValue"), QString("1.2M"));
        QCOMPARE(within(item("statDecks"), "statValue")->property("text").toString(), QString("999"));
        QCOMPARE(within(item("statCards"), "statValue")->property("text").toString(), QString("1.0k"));
        QCOMPARE(within(item("statDueCards"), "statValue")->property("text").toString(), QString("0"));
        QCOMPARE(QAccessible::queryAccessibleInterface(item("statCards"))->text(QAccessible::Name),
                 QString("Cards: 1000"));
    }

    // The keyboard alone: Right to the users tab, Tab into the list, Down and Enter open a
    // user's page; Tab reaches "Ban", the dialog takes a reason (trimmed when sent).
    void keyboardChoosesAUserAndBansIt()
    {
        openConsole(600);
        QTRY_VERIFY(item("statsTab")->hasActiveFocus());
        QTest::keyClick(window, Qt::Key_Right);
        QTRY_VERIFY(item("usersTab")->hasActiveFocus());
        QTRY_COMPARE(listCount(), 50);
        QTest::keyClick(window, Qt::Key_Tab);
        QTRY_VERIFY(item("userSearchField")->property("input").value<QQuickItem *>()->hasActiveFocus());
        for (int i = 0; i < 4 && !item("adminUserListView")->hasActiveFocus(); ++i)
            QTest::keyClick(window, Qt::Key_Tab);
        QVERIFY(item("adminUserListView")->hasActiveFocus());
        QTest::keyClick(window, Qt::Key_Down);
        QTest::keyClick(window, Qt::Key_Down);
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_VERIFY(shown("adminUserDetailPage"));
        QQuickItem *page = item("adminUserDetailPage");
        QTRY_COMPARE(within(page, "userEmail")->property("text").toString(), QString("user002@example.org"));
        QTRY_VERIFY(!item("shellStack")->property("busy").toBool());

        for (int i = 0; i < 6 && !within(page, "banButton")->hasActiveFocus(); ++i)
            QTest::keyClick(window, Qt::Key_Tab);
        QVERIFY(within(page, "banButton")->hasActiveFocus());
        QTest::keyClick(window, Qt::Key_Space);
        QTRY_VERIFY(item("banReasonField"));
        QTRY_VERIFY(item("banReasonField")->property("input").value<QQuickItem *>()->hasActiveFocus());
        type("  spam  ");
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_COMPARE(console_->actions, (QList<QStringList>{{"ban", "u2", "spam"}}));
        QTRY_COMPARE(within(page, "userStatus")->property("text").toString(), QString("Banned"));
        QCOMPARE(within(page, "userBanReason")->property("text").toString(), QString("Reason: spam"));

        QTRY_VERIFY(closed("banReasonField"));
        QVERIFY(within(page, "unbanButton")->hasActiveFocus());
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!item("adminUserDetailPage"));
        QTRY_VERIFY(within(userRow(2), "bannedMark")->isVisible());
        QTRY_VERIFY(item("adminUserListView")->hasActiveFocus());
        QCOMPARE(item("adminUserListView")->property("currentIndex").toInt(), 2);
    }

    // Enter searches (from the first page), typing alone does not; Escape empties the
    // field and shows everyone again, and only then closes the page.
    void searchByEmailPart()
    {
        openConsole(1280);
        openUsersTab();
        click("nextPageButton");
        QTRY_VERIFY(enabled("previousPageButton"));
        click(item("userSearchField")->property("input").value<QQuickItem *>());
        type("user01");
        QTest::qWait(300);
        QCOMPARE(textOf("userTotal"), QString("Total: 120"));
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_COMPARE(textOf("userTotal"), QString("Total: 10"));
        QVERIFY(!enabled("previousPageButton"));
        QTRY_VERIFY(userRow(10));
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_COMPARE(textOf("userTotal"), QString("Total: 120"));
        QCOMPARE(textOf("userSearchField"), QString());
        QVERIFY(shown("adminPage"));
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!item("adminPage"));
    }

    // The ban reason stops at 500 characters; Cancel sends nothing.
    void banReasonIsBounded()
    {
        openConsole(1280);
        openUsersTab();
        QTRY_VERIFY(userRow(7));
        click(userRow(7));
        QTRY_VERIFY(within(item("adminUserDetailPane"), "banButton")->isVisible());
        click(within(item("adminUserDetailPane"), "banButton"));
        QTRY_VERIFY(item("banReasonField"));
        QQuickItem *input = item("banReasonField")->property("input").value<QQuickItem *>();
        QTRY_VERIFY(input->hasActiveFocus());
        // 600 characters pasted: the first 500 stay.
        QGuiApplication::clipboard()->setText(QString(600, u'x'));
        QTest::keyClick(window, Qt::Key_V, Qt::ControlModifier);
        QTRY_COMPARE(input->property("text").toString().size(), 500);
        click("banCancel");
        QTRY_VERIFY(closed("banReasonField"));
        QVERIFY(console_->actions.isEmpty());
    }

    // Acting on oneself is refused: the banner says why until closed. A role change and a
    // deletion go through; deleting the chosen user empties the detail and the page.
    void refusalsAndActionsOnTheChosenUser()
    {
        openConsole(1280);
        openUsersTab();
        QTRY_VERIFY(userRow(0));
        click(userRow(0));
        QQuickItem *pane = item("adminUserDetailPane");
        QTRY_COMPARE(within(pane, "userEmail")->property("text").toString(), QString("user000@example.org"));
        click(within(pane, "roleButton"));
        QTRY_VERIFY(shown("adminError"));
        QCOMPARE(item("adminError")->property("message").toString(),
                 QString("Action rejected: you cannot target yourself or the last active administrator."));
        click("adminErrorAction");
        QTRY_VERIFY(!shown("adminError"));

        click(userRow(3));
        QTRY_COMPARE(within(pane, "userEmail")->property("text").toString(), QString("user003@example.org"));
        QCOMPARE(within(pane, "roleButton")->property("text").toString(), QString("Make admin"));
        click(within(pane, "roleButton"));

        QTRY_COMPARE(within(pane, "userRole")->property("text").toString(), QString("Role: Admin"));
        QCOMPARE(within(pane, "roleButton")->property("text").toString(), QString("Make regular user"));

        click(within(pane, "deleteUserButton"));
        QTRY_VERIFY(item("deleteUserConfirm"));
        QTRY_VERIFY(item("deleteUserCancel")->hasActiveFocus());
        QCOMPARE(textOf("deleteUserMessage"), QString("The account and all of its data will be permanently deleted."));
        click("deleteUserConfirm");
        QTRY_VERIFY(shown("noUserSelected"));
        QTRY_COMPARE(textOf("userTotal"), QString("Total: 119"));
        QTRY_VERIFY(!userRow(3));
        QTRY_VERIFY(item("adminUserListView")->hasActiveFocus());
        QCOMPARE(console_->actions, (QList<QStringList>{{"role", "u3", "admin"}, {"delete", "u3"}}));
    }

    // The audit log: titles and icons by action (an unknown one shows itself), the role
    // change and the reason, and "Load more" until the server has no more.
    void auditLogReadsPageByPage()
    {
        openConsole(1280);
        showTab("auditTab", "auditPage");
        QTRY_VERIFY(item("auditRow_1"));
        QVERIFY(shown("loadMoreAudit"));
        click("loadMoreAudit");
        QTRY_VERIFY(item("auditRow_4"));
        QTRY_VERIFY(!shown("loadMoreAudit"));
        const QStringList titles{"Role changed", "Banned", "Unbanned", "Deleted", "purge"};
        for (int i = 0; i < titles.size(); ++i)
            QCOMPARE(within(item(QStringLiteral("auditRow_%1").arg(i).toUtf8().constData()), "auditTitle")
                         ->property("text").toString(),
                     titles[i]);
        QAccessibleInterface *ban = QAccessible::queryAccessibleInterface(item("auditRow_1"));
        QCOMPARE(ban->text(QAccessible::Name), QString("Banned, 2026-12-02 10:02 UTC"));
        QCOMPARE(ban->text(QAccessible::Description), QString("u0 → u2. Reason: spam"));
        QCOMPARE(QAccessible::queryAccessibleInterface(item("auditRow_0"))->text(QAccessible::Description),
                 QString("u0 → u1. user → admin"));
    }

    // A server that refuses the caller leaves only the access notice: no tabs, no refresh.
    void refusedCallerSeesOnlyTheAccessNotice()
    {
        console_->forbidden = true;
        openConsole(1280);
        QTRY_VERIFY(shown("adminAccessNotice"));
        QVERIFY(!shown("adminTabs"));
        QVERIFY(!shown("adminPages"));
        QVERIFY(!shown("refreshButton"));
        QVERIFY(!shown("adminError"));
    }
};

// Against the account server itself.
class AdminEndToEndTest : public QObject, public ConsoleWindow {
    Q_OBJECT

private Q_SLOTS:
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    // The administrator bans a user (whose next call is refused), unbans it and makes it an
    // administrator; the audit log shows the three, newest first.
    void administratorBansUnbansAndChangesARole()
    {
        const auto ann = server->signIn(email);
        QCOMPARE(server->get("me", ann.accessToken).status, 200);
        signIn(adminEmail);
        openConsole(1280);
        showTab("usersTab", "usersPage");
        QTRY_VERIFY(item("userRow_ann@example.org"));
        click("userRow_ann@example.org");
        QQuickItem *pane = item("adminUserDetailPane");
        QTRY_COMPARE(within(pane, "userEmail")->property("text").toString(), email);

        click(within(pane, "banButton"));
        QTRY_VERIFY(item("banReasonField"));
        QTRY_VERIFY(item("banReasonField")->property("input").value<QQuickItem *>()->hasActiveFocus());
        type("spam");
        click("banConfirm");
        QTRY_COMPARE(within(pane, "userStatus")->property("text").toString(), QString("Banned"));
        QTRY_VERIFY(within(item("userRow_ann@example.org"), "bannedMark")->isVisible());
        QCOMPARE(server->get("me", ann.accessToken).status, 403);

        // The dialog's modal layer takes clicks until it has faded out.
        QTRY_VERIFY(closed("banReasonField"));
        click(within(pane, "unbanButton"));
        QTRY_COMPARE(within(pane, "userStatus")->property("text").toString(), QString("Active"));
        // The unban ends the sessions from before the ban.
        QCOMPARE(server->get("me", ann.accessToken).status, 401);

        click(within(pane, "roleButton"));
        QTRY_COMPARE(within(pane, "userRole")->property("text").toString(), QString("Role: Admin"));

        showTab("auditTab", "auditPage");
        QTRY_VERIFY(item("auditRow_2"));
        const QStringList titles{"Role changed", "Unbanned", "Banned"};
        for (int i = 0; i < titles.size(); ++i)
            QCOMPARE(within(item(QStringLiteral("auditRow_%1").arg(i).toUtf8().constData()), "auditTitle")
                         ->property("text").toString(),
                     titles[i]);
        QVERIFY(!shown("adminError"));
    }

    // Someone who is not an administrator and reaches the page sees the access notice. The
    // settings offer such a person no entry (a demotion elsewhere leaves the page open
    // like this): the page is opened the way the shell opens it.
    void nonAdministratorSeesTheAccessNotice()
    {
        signIn(email);
        window->resize(1280, 2000);
        click("rail2");
        QTRY_VERIFY(shown("signOutButton"));
        QVERIFY(!shown("adminEntry"));
        window->resize(1280, 800);
        QMetaObject::invokeMethod(item("homeShell"), "openAdministration");
        QTRY_VERIFY(shown("adminPage"));
        QTRY_VERIFY(shown("adminAccessNotice"));
        QVERIFY(!shown("adminTabs"));
    }
};

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    AdminScreensTest screens;
    AdminEndToEndTest endToEnd;
    return QTest::qExec(&screens, argc, argv) | QTest::qExec(&endToEnd, argc, argv);
}

#include "test_admin_screens.moc"
