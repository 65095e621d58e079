// The administration state against a scripted server: paging and its bounds, late answers
// dropped, 403 and 409, and the actions' effects on the selection and the list.
#include "api/api_client.h"
#include "l10n/admin_format.h"
#include "ui/admin/admin_state.h"

#include "await.h"
#include "fake_http_server.h"
#include "memory_platform.h"

#include <QSignalSpy>
#include <QTest>

using namespace mnemara;
using test::await;
using test::HttpRequest;
using test::HttpResponder;

namespace {

// The id is "u<i>" and the email "user<i>@example.org", so a search for "user11" matches as a
// substring: i = 11 and also 110 to 119.
Json userJson(int i, bool admin = false)
{
    return Json{{"id", "u" + std::to_string(i)},
                {"email", "user" + std::to_string(i) + "@example.org"},
                {"role", admin ? "admin" : "user"},
                {"banned", false},
                {"created_at", "2026-01-02T03:04:05.000Z"}};
}

} // namespace

// Each test drives a real AdminState and ApiClient over HTTP against the fake server. Tests steer
// the answers by changing users_, held_ and answerOverride_, which the handler reads when a
// request arrives.
class AdminStateTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::FakeHttpServer> server_;
    std::shared_ptr<ApiClient> api_;
    std::unique_ptr<AdminState> state_;
    // The server's users; u0 is the caller (an administrator).
    std::vector<Json> users_;
    // Answers to these paths are held until the test sends them.
    QStringList held_;
    // Held requests in order of arrival, as path and query without "/v1/" plus the responder that
    // can still answer them.
    QList<std::pair<QString, std::shared_ptr<HttpResponder>>> waiting_;
    // While set, its body goes out with status 403 for any request that is neither the sign-in nor
    // held, and answer() isn't called.
    std::function<QByteArray(const HttpRequest &)> answerOverride_;

    // Computes the answer from users_ at the moment of the call and applies bans, role changes and
    // deletions to it, so a later list request shows their effect. `status` is set to 200 first
    // and changed only for refusals.
    QByteArray answer(const HttpRequest &request, int &status)
    {
        status = 200;
        const QString path = request.path.mid(4);  // without "/v1/"
        if (path == "admin/stats")
            return R"({"users":1234567,"admins":2,"banned":1})";
        if (path == "admin/users") {
            const QString search = request.query.queryItemValue("search");
            // A missing "skip" gives an empty string, which toInt() turns into 0, the first page.
            const int skip = request.query.queryItemValue("skip").toInt();
            Json page = Json::array();
            int matching = 0;
            for (const Json &user : users_)
                if (search.isEmpty() || toQString(user["email"].get<std::string>()).contains(search)) {
                    // The window is 50 rows whatever "limit" says. `matching` goes on counting
                    // outside it, so "total" covers the whole filter: with skip=100 and 120 users,
                    // matches 100 to 119 give 20 rows and a total of 120.
                    if (matching >= skip && matching < skip + 50)
                        page.push_back(user);
                    ++matching;
                }
            return dumpJson(Json{{"users", page}, {"total", matching}});
        }
        // Only the presence of a cursor is looked at: without one come two events and has_more,
        // with one the last single event.
        if (path == "admin/audit")
            return request.query.hasQueryItem("cursor")
                       ? R"({"events":[{"action":"unban","created_at":"2026-03-01T10:00:00Z"}],"has_more":false})"
                       : R"({"events":[{"action":"set_role","actor_user_id":"u0","target_user_id":"u1","before":{"role":"user"},"after":{"role":"admin"},"created_at":"2026-02-01T09:30:00.000Z"},{"action":"ban","after":{"banned_reason":"spam"}}],"next_cursor":"c1","has_more":true})";
        if (path.startsWith("admin/users/")) {
            // "admin/users/u3/ban" splits into admin, users, u3, ban. value(3) is an empty string
            // when no action follows the id, so the plain detail request needs no length check.
            const QStringList parts = path.split('/');
            const std::string id = parts.value(2).toStdString();
            const auto user = std::find_if(users_.begin(), users_.end(), [&](const Json &u) { return u["id"] == id; });
            if (user == users_.end()) {
                status = 404;
                return R"({"error":"not found"})";
            }
            if (id == "u0" && parts.value(3) != "") {
                status = 409;
                return R"({"error":"not on yourself"})";
            }
            if (parts.value(3) == "ban") {
                (*user)["banned"] = true;
                (*user)["banned_reason"] = parseJson(request.body)->at("reason");
            } else if (parts.value(3) == "unban") {
                (*user)["banned"] = false;
            } else if (parts.value(3) == "role") {
                (*user)["role"] = parseJson(request.body)->at("role");
            } else if (request.method == "DELETE") {
                // erase() invalidates `user`, so this branch must return before the detail below
                // is built from it.
                users_.erase(user);
                return "{}";
            }
            // A copy, so last_login_at appears in details only and never in the list pages.
            Json detail = *user;
            detail["last_login_at"] = "2026-12-01T08:00:00.000Z";
            return dumpJson(detail);
        }
        status = 404;
        return R"({"error":"unknown"})";
    }

    void serve()
    {
        // Sign-in is answered before the held and override checks, so neither can block init().
        server_->setHandler([this](const HttpRequest &request, std::shared_ptr<HttpResponder> responder) {
            if (request.path == QLatin1String("/v1/auth/verify-code")) {
                responder->send(200, R"({"access_token":"a1","refresh_token":"r1","expires_in":900,"user":{"id":"u0","email":"root@example.org","role":"admin"}})");
                return;
            }
            const QString key = request.path.mid(4) + (request.query.isEmpty() ? QString() : "?" + request.query.toString());
            // Matches are exact: "admin/users" holds that path with any query but not
            // "admin/users/u101". An entry that includes the query holds just that one request.
            if (held_.contains(request.path.mid(4)) || held_.contains(key)) {
                waiting_.append({key, responder});
                return;
            }
            int status = 200;
            const QByteArray body = answerOverride_ ? answerOverride_(request) : answer(request, status);
            responder->send(answerOverride_ ? 403 : status, body);
        });
    }

    // Sends the held answer whose path and query start with `prefix`.
    void release(const QString &prefix)
    {
        for (int i = 0; i < waiting_.size(); ++i)
            if (waiting_[i].first.startsWith(prefix)) {
                // Taken out before answering, so a second release with the same prefix finds the
                // next one. held_ stays as it is, and new requests to the path are still held.
                auto [key, responder] = waiting_.takeAt(i);
                // Only path and query are rebuilt, not method or body, which suits held reads. The
                // answer reflects users_ at the time of release, not of the request.
                HttpRequest request;
                const qsizetype q = key.indexOf('?');
                // For "admin/users?limit=50&skip=50" q is 11: the path becomes "/v1/admin/users"
                // and the query starts at index 12.
                request.path = "/v1/" + key.left(q < 0 ? key.size() : q);
                if (q >= 0)
                    request.query = QUrlQuery(key.mid(q + 1));
                int status = 200;
                const QByteArray body = answer(request, status);
                responder->send(status, body);
                return;
            }
        // QFAIL records the failure and returns from this helper only; the calling test carries
        // on.
        QFAIL(qPrintable("nothing held for " + prefix));
    }

    QStringList emails() const
    {
        QStringList out;
        for (const AdminUser &user : state_->users()->users())
            out << user.email;
        return out;
    }

private Q_SLOTS:
    // Qt Test runs this before each test function on the same object, so the containers must be
    // emptied here. The handler has to be in place before the sign-in, and the sign-in finished
    // before the state is created.
    void init()
    {
        server_ = std::make_unique<test::FakeHttpServer>();
        api_ = std::make_shared<ApiClient>(server_->baseUrl(), std::make_shared<test::MemorySecureStore>(),
                                           std::make_shared<test::ManualClock>());
        users_.clear();
        users_.push_back(userJson(0, true));
        // With u0 this makes 120 users: two full pages of 50 and a last one of 20.
        for (int i = 1; i < 120; ++i)
            users_.push_back(userJson(i));
        held_.clear();
        waiting_.clear();
        answerOverride_ = nullptr;
        serve();
        await(api_->verifyCode("root@example.org", "123456", "dev", "linux"));
        state_ = std::make_unique<AdminState>(api_);
    }

    // The state goes first, before the next init() replaces the server and the client it was built
    // on.
    void cleanup() { state_.reset(); }

    // Paging over 120 users: bounds, the buttons' rules, and a filter back to page one.
    void paging()
    {
        QVERIFY(await(state_->loadUsers()));
        QCOMPARE(state_->total(), 120);
        QCOMPARE(state_->skip(), 0);
        QVERIFY(!state_->canGoBack());
        QVERIFY(state_->canGoOn());
        // nullopt leaves the search as it is. At skip 100 the 20 rows reach the total of 120, so
        // there is no next page.
        QVERIFY(await(state_->loadUsers(std::nullopt, 100)));
        QCOMPARE(state_->users()->rowCount(), 20);
        QVERIFY(state_->canGoBack());
        QVERIFY(!state_->canGoOn());
        // An offset of -50 is clamped to 0.
        QVERIFY(await(state_->loadUsers(std::nullopt, 50 - 100)));
        QCOMPARE(state_->skip(), 0);
        // Moves off the first page, so that the search below can be seen to reset the offset from
        // 50 to 0.
        QVERIFY(await(state_->loadUsers(std::nullopt, 50)));
        QVERIFY(await(state_->loadUsers(QStringLiteral("  user11"), std::nullopt)));
        QCOMPARE(state_->query(), QString("user11"));
        QCOMPARE(state_->skip(), 0);
        QCOMPARE(emails(), (QStringList{"user11@example.org", "user110@example.org", "user111@example.org",
                                        "user112@example.org", "user113@example.org", "user114@example.org",
                                        "user115@example.org", "user116@example.org", "user117@example.org",
                                        "user118@example.org", "user119@example.org"}));
    }

    // Two quick "Next page": the second asks for the page after the first one's; the list
    // shows what the state says, whatever order the answers come in. A late detail after
    // another selection is dropped.
    void lateAnswersAreDropped()
    {
        QVERIFY(await(state_->loadUsers()));
        held_ = {"admin/users"};
        state_->nextPage();
        state_->nextPage();
        QTRY_COMPARE(waiting_.size(), qsizetype(2));
        // skip() is still 0 here, so the 100 shows that the second call counted from the first
        // one's pending target of 50.
        QCOMPARE(waiting_[1].first, QString("admin/users?limit=50&skip=100"));
        QCOMPARE(state_->skip(), 0);
        release("admin/users?limit=50&skip=100");
        QTRY_COMPARE(state_->users()->rowCount(), 20);
        QCOMPARE(state_->skip(), 100);
        release("admin/users?limit=50&skip=50");
        // Nothing should change, so there is no condition to poll for; the fixed wait gives the
        // late answer time to arrive.
        QTest::qWait(100);
        QCOMPARE(state_->users()->rowCount(), 20);
        QCOMPARE(state_->users()->users().front().email, QString("user100@example.org"));

        // Replacing the list lets page requests through again and holds only the detail of u101.
        held_ = {"admin/users/u101"};
        // Copies, so the two users don't depend on the list's own storage.
        const AdminUser a = *state_->users()->user("u101");
        const AdminUser b = *state_->users()->user("u102");
        state_->select(a);
        QTRY_COMPARE(waiting_.size(), qsizetype(1));
        // u102 is not held, so its detail arrives while that of u101 is still waiting.
        QVERIFY(await(state_->selectUser(b)));
        QCOMPARE(state_->selected().lastLoginAtText(), QString("2026-12-01 08:00 UTC"));
        release("admin/users/u101");
        QTest::qWait(100);
        QCOMPARE(state_->selected().id, QString("u102"));
    }

    // A page or a search that fails is not the current one: the next "Next page" asks for
    // the same page again, and the query stays the one the list shows.
    void aFailedPageIsNotSkipped()
    {
        QVERIFY(await(state_->loadUsers()));
        held_ = {"admin/users"};
        // Answers the one waiting request with 500 and empties waiting_, so the next use can
        // expect a size of 1 again. A failed check in here leaves only the lambda.
        const auto fail = [this] {
            QTRY_COMPARE(waiting_.size(), qsizetype(1));
            waiting_.takeFirst().second->send(500, R"({"error":"internal"})");
            QTRY_VERIFY(!state_->busy());
            QVERIFY(!state_->error().isEmpty());
        };
        state_->nextPage();
        fail();
        QCOMPARE(state_->skip(), 0);
        state_->search(QStringLiteral("user11"));
        fail();
        QCOMPARE(state_->query(), QString());
        state_->nextPage();
        QTRY_COMPARE(waiting_.size(), qsizetype(1));
        // The offset is 50, not 100, and there is no search term: neither failed request left a
        // trace.
        QCOMPARE(waiting_.front().first, QString("admin/users?limit=50&skip=50"));
        release("admin/users");
        QTRY_COMPARE(state_->skip(), 50);
    }

    // Ban keeps the user selected with the new detail and the page reloaded; unban and a
    // role change likewise; deleting the selected user clears the selection.
    void actionsOnTheSelectedUser()
    {
        QVERIFY(await(state_->loadUsers()));
        QVERIFY(await(state_->selectUser(*state_->users()->user("u3"))));
        QVERIFY(await(state_->ban("u3", "spam")));
        QCOMPARE(state_->selected().id, QString("u3"));
        QVERIFY(state_->selected().banned);
        QCOMPARE(state_->selected().bannedReason, QString("spam"));
        // Checked in the list as well as in the selection, since the two are filled from different
        // answers.
        QVERIFY(state_->users()->user("u3")->banned);
        QVERIFY(await(state_->setRole("u3", "admin")));
        QVERIFY(state_->users()->user("u3")->admin());
        QVERIFY(await(state_->unban("u3")));
        QVERIFY(!state_->selected().banned);

        QVERIFY(await(state_->deleteUser("u3")));
        QVERIFY(!state_->selected().valid());
        QVERIFY(!state_->users()->user("u3"));
        QCOMPARE(state_->total(), 119);
    }

    // 409: the conflict error, dismissed by the banner; other failures are "generic"; 403
    // turns the state into the access notice for good.
    void refusals()
    {
        QVERIFY(await(state_->loadUsers()));
        QVERIFY(!await(state_->ban("u0", "")));
        QCOMPARE(state_->error(), QString("conflict"));
        state_->dismissError();
        QCOMPARE(state_->error(), QString());
        // A user built from an id alone; the server doesn't know it and answers 404.
        QVERIFY(!await(state_->selectUser(AdminUser::fromJson(Json{{"id", "nobody"}}))));
        QCOMPARE(state_->error(), QString("generic"));
        QCOMPARE(state_->users()->rowCount(), 50);  // what was loaded stays
        QVERIFY(!state_->forbidden());

        answerOverride_ = [](const HttpRequest &) { return QByteArray(R"({"error":"admin only"})"); };
        // The spy must exist before loadAll(), whose several calls are each refused. Waiting for
        // busy() to end lets them all finish before the single signal is counted.
        QSignalSpy forbidden(state_.get(), &AdminState::forbiddenChanged);
        state_->loadAll();
        QTRY_VERIFY(state_->forbidden());
        QTRY_VERIFY(!state_->busy());
        QCOMPARE(forbidden.count(), 1);
    }

    // loadAll: statistics, users, and the audit log from its start; "Load more" appends
    // the next page once however often it is pressed.
    void loadAllAndTheAuditLog()
    {
        state_->loadAll();
        QTRY_COMPARE(state_->audit()->count(), 2);
        QVERIFY(state_->stats().loaded);
        QCOMPARE(formatCompact(std::int64_t(state_->stats().users())), QString("1.2M"));
        // The server's statistics have no deck count, and a missing number reads as 0.
        QCOMPARE(state_->stats().decks(), 0.0);
        QCOMPARE(state_->users()->rowCount(), 50);
        QVERIFY(state_->auditHasMore());
        const AuditEvent &role = state_->audit()->events().front();
        QCOMPARE(role.roleChange, QString("user → admin"));
        QCOMPARE(role.createdAt, QString("2026-02-01 09:30 UTC"));
        QCOMPARE(state_->audit()->events()[1].banReason, QString("spam"));
        // The ban event carries no created_at, which shows as a dash.
        QCOMPARE(state_->audit()->events()[1].createdAt, QString("—"));
        state_->loadMoreAudit();
        state_->loadMoreAudit();
        QTRY_VERIFY(!state_->auditHasMore());
        // Leaves time for a duplicate page to show up: 2 + 1 events make 3, a second append would
        // make 4.
        QTest::qWait(100);
        QCOMPARE(state_->audit()->count(), 3);
        // Starting over replaces the events instead of appending, so 3 becomes 2.
        QVERIFY(await(state_->loadAudit(true)));
        QCOMPARE(state_->audit()->count(), 2);
    }

    // Destroyed while a call runs: the call ends without touching it.
    void destroyedWhileLoading()
    {
        held_ = {"admin/stats"};
        state_->loadAll();
        QTRY_COMPARE(waiting_.size(), qsizetype(1));
        // The client and the server outlive the state, so the released answer still completes the
        // call after its owner is gone.
        state_.reset();
        release("admin/stats");
        QTest::qWait(50);
    }

    // Qt Test pairs this with compactNumbers() by the "_data" suffix and runs that test once per
    // row.
    void compactNumbers_data()
    {
        QTest::addColumn<qint64>("n");
        QTest::addColumn<QString>("shown");
        QTest::newRow("0") << qint64(0) << "0";
        QTest::newRow("999") << qint64(999) << "999";
        QTest::newRow("1000") << qint64(1000) << "1.0k";
        QTest::newRow("1500") << qint64(1500) << "1.5k";
        // The unit follows the rounded value: 999.949 rounds to 999.9 and stays in thousands,
        // while 999.95 would round to 1000.0 and so becomes 1.0M.
        QTest::newRow("999949") << qint64(999'949) << "999.9k";
        QTest::newRow("999950 rolls over") << qint64(999'950) << "1.0M";
        QTest::newRow("1234567") << qint64(1'234'567) << "1.2M";
        QTest::newRow("2000000") << qint64(2'000'000) << "2.0M";
    }
    void compactNumbers()
    {
        QFETCH(qint64, n);
        QFETCH(QString, shown);
        QCOMPARE(formatCompact(n), shown);
    }

    // A missing time and a date without a time both give the dash. Seconds are cut off, not
    // rounded: 09:30:59.123 shows as 09:30.
    void timestamps()
    {
        QCOMPARE(formatAdminTimestamp(std::nullopt), QString("—"));
        QCOMPARE(formatAdminTimestamp(QString("2026-12-15")), QString("—"));
        QCOMPARE(formatAdminTimestamp(QString("2026-12-15T09:30:59.123Z")), QString("2026-12-15 09:30 UTC"));
    }
};

// Runs on a QCoreApplication, which gives the network calls an event loop without needing a
// display.
QTEST_GUILESS_MAIN(AdminStateTest)
#include "test_admin_state.moc"
