/*
 * Drives a real ApiClient against a fake HTTP server in the same process, with an in-memory
 * credential store and a clock that the tests move by hand. Each test installs a handler that
 * plays the server, awaits client calls, then checks the recorded requests, the stored refresh
 * token or the kind of exception. Much of it concerns the token cycle: a rejected or expired
 * access token leads to one refresh, the new pair is kept, and the request is sent with it. The
 * remaining tests cover request encoding, answer decoding, transport failures and destroying a
 * client while its tasks wait.
 */
#include "api/api_client.h"

#include "await.h"
#include "fake_http_server.h"
#include "memory_platform.h"

#include <QNetworkAccessManager>
#include <QTest>
#include <QTimer>

using namespace mnemara;
using test::await;
using test::HttpRequest;
using test::HttpResponder;

namespace {

// Builds a complete token answer. The lifetime defaults to 900 s, the figure that the clock steps
// in the expiry tests are measured against.
QByteArray tokensJson(const char *access, const char *refresh, int expiresIn = 900)
{
    return QByteArray(R"({"access_token":")") + access + R"(","refresh_token":")" + refresh +
           R"(","expires_in":)" + QByteArray::number(expiresIn) + R"(,"user":{"id":"u1","email":"a@b.c"}})";
}

} // namespace

class ApiClientTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::FakeHttpServer> server_;
    // The store and clock are shared with the client, so a test can change the stored token or the
    // time behind its back.
    std::shared_ptr<test::MemorySecureStore> store_;
    std::shared_ptr<test::ManualClock> clock_;
    std::unique_ptr<ApiClient> api_;

    // Replaces the client but keeps the server, store and clock, so a test can choose a shorter
    // time-out without losing its setup.
    void makeClient(std::chrono::milliseconds timeout = ApiClient::defaultTimeout)
    {
        api_ = std::make_unique<ApiClient>(server_->baseUrl(), store_, clock_, timeout);
    }

    // Signs in through verify-code with tokens "a1"/"r1" valid for 900 s.
    void signIn()
    {
        await(api_->verifyCode(QStringLiteral("a@b.c"), QStringLiteral("123456"), QStringLiteral("dev"),
                               QStringLiteral("linux")));
    }

    // The server: a refresh with the stored token "r1" gives "a2"/"r2"; "preview" accepts
    // only "Bearer a2". Refresh answers may be held back `refreshDelayMs`.
    int refreshDelayMs_ = 0;
    // The fake keeps no record of spent tokens: "r1" is accepted however often it comes, and "r2"
    // is refused. Tests that care about a token being spent once therefore count the refresh
    // requests.
    void serveTokensAndPreview()
    {
        server_->setHandler([this](const HttpRequest &request, std::shared_ptr<HttpResponder> responder) {
            if (request.path == QLatin1String("/v1/auth/verify-code")) {
                responder->send(200, tokensJson("a1", "r1"));
            } else if (request.path == QLatin1String("/v1/auth/refresh")) {
                const bool known = request.body == R"({"refresh_token":"r1"})";
                // The token is judged on arrival and answered later. The captured responder keeps
                // the exchange open until the timer fires, even with a delay of 0.
                QTimer::singleShot(refreshDelayMs_, this, [responder, known] {
                    if (known)
                        responder->send(200, tokensJson("a2", "r2"));
                    else
                        responder->send(401, R"({"error":"token reused"})");
                });
            } else if (request.path == QLatin1String("/v1/reviews/preview")) {
                if (request.header("authorization") == "Bearer a2")
                    responder->send(200, R"({"card_version":1,"previews":[]})");
                else
                    responder->send(401, R"({"error":"expired"})");
            } else {
                responder->send(404, R"({"error":"unknown"})");
            }
        });
    }

private Q_SLOTS:
    // QTest runs this before each test function and each data row, so tokens, time, handler and
    // request log start afresh every time.
    void init()
    {
        server_ = std::make_unique<test::FakeHttpServer>();
        store_ = std::make_shared<test::MemorySecureStore>();
        clock_ = std::make_shared<test::ManualClock>();
        refreshDelayMs_ = 0;
        makeClient();
    }

    // The client goes first, so it does not outlive the server it talks to when the next init()
    // replaces that.
    void cleanup() { api_.reset(); }

    void requestsCarryExactlyWhatTheServerExpects()
    {
        // One handler answers every call with success, so no repeated request or refresh disturbs
        // the recorded order.
        server_->setHandler([](const HttpRequest &request, std::shared_ptr<HttpResponder> responder) {
            if (request.path == QLatin1String("/v1/auth/verify-code"))
                responder->send(200, tokensJson("a1", "r1"));
            else
                responder->send(200, R"({"ok":true})");
        });
        await(api_->requestCode(QStringLiteral("a@b.c")));
        signIn();
        // Signing in puts the refresh token into the store as a side effect; the access token
        // shows up in the bearer headers compared below.
        QCOMPARE(store_->values.value(QStringLiteral("refresh_token")), QString("r1"));
        await(api_->submitReview({QStringLiteral("op1"), QStringLiteral("dev"), QStringLiteral("c1"), 3, 4,
                                  QStringLiteral("2024-05-01T09:30:00.000Z")}));
        // The slash in the id must arrive as %2F, or it would split the path into another segment.
        // Without a locale the body is an empty object, not an empty body.
        await(api_->enqueueCardTts(QStringLiteral("c/1"), std::nullopt));
        await(api_->enqueueCardTts(QStringLiteral("c1"), QStringLiteral("en-US")));
        await(api_->adminUsers(QString(), 0));
        // The ampersand has to be escaped as %26; sent bare, it would end the search text and
        // begin a new parameter.
        await(api_->adminUsers(QStringLiteral("bob & co"), 50));
        await(api_->adminAudit(QString()));
        await(api_->adminAudit(QStringLiteral("next=2")));
        await(api_->adminDeleteUser(QStringLiteral("u9")));
        await(api_->syncPush(Json::array({Json{{"operation_id", "o1"}}})));
        await(api_->syncPull(QString(), 200));
        await(api_->syncPull(QStringLiteral("17"), 50, true));

        const QList<HttpRequest> &r = server_->requests();
        // Checked before the loop: a mismatch ends the test here, so the loop cannot index past
        // the 13 expected entries.
        QCOMPARE(r.size(), 13);
        struct Expected {
            const char *method, *path, *query, *body;
            bool bearer;
        };
        // The entries stand in the order of the calls above, and a call added there needs its
        // entry at the same place here. The two sign-in calls carry no bearer token.
        const Expected expected[] = {
            {"POST", "/v1/auth/request-code", "", R"({"email":"a@b.c"})", false},
            {"POST", "/v1/auth/verify-code", "",
             R"({"email":"a@b.c","code":"123456","device_id":"dev","device_name":"linux"})", false},
            {"POST", "/v1/reviews/submit", "",
             R"({"operation_id":"op1","device_id":"dev","card_id":"c1","card_version":3,"rating":4,)"
             R"("reviewed_at":"2024-05-01T09:30:00.000Z"})",
             true},
            {"POST", "/v1/cards/c%2F1/tts", "", "{}", true},
            {"POST", "/v1/cards/c1/tts", "", R"({"locale":"en-US"})", true},
            {"GET", "/v1/admin/users", "limit=50&skip=0", "", true},
            {"GET", "/v1/admin/users", "limit=50&skip=50&search=bob %26 co", "", true},
            {"GET", "/v1/admin/audit", "limit=50", "", true},
            {"GET", "/v1/admin/audit", "limit=50&cursor=next%3D2", "", true},
            {"DELETE", "/v1/admin/users/u9", "", "", true},
            {"POST", "/v1/sync/push", "", R"({"ops":[{"operation_id":"o1"}]})", true},
            {"GET", "/v1/sync/pull", "limit=200", "", true},
            {"GET", "/v1/sync/pull", "cursor=17&limit=50&total=1", "", true},
        };
        for (int i = 0; i < r.size(); ++i) {
            const Expected &e = expected[i];
            QCOMPARE(r[i].method, QByteArray(e.method));
            QCOMPARE(r[i].path, QString::fromUtf8(e.path));
            // This form shows a space as a space but leaves the escaped & and = visible, so the
            // escaping itself is compared.
            QCOMPARE(r[i].query.toString(QUrl::PrettyDecoded), QString::fromUtf8(e.query));
            QCOMPARE(r[i].body, QByteArray(e.body));
            QCOMPARE(r[i].header("accept"), QByteArray("application/json"));
            // An expected body that is empty also means that no content type may be sent.
            QCOMPARE(r[i].header("content-type"), QByteArray(*e.body ? "application/json" : ""));
            QCOMPARE(r[i].header("authorization"), QByteArray(e.bearer ? "Bearer a1" : ""));
        }
    }

    void answersAreDecodedOrRefused()
    {
        // The user id becomes the end of the path, so each id used below selects its own answer.
        // The slash in the comparison and the match at the end keep "large" and "large-garbage"
        // apart.
        server_->setHandler([](const HttpRequest &request, std::shared_ptr<HttpResponder> responder) {
            const QString p = request.path;
            if (p.endsWith(QLatin1String("/json-error")))
                responder->send(422, R"({"error":"bad email"})");
            else if (p.endsWith(QLatin1String("/html-error")))
                responder->send(502, "<html>Bad gateway</html>", "text/html");
            else if (p.endsWith(QLatin1String("/error-not-text")))
                responder->send(400, R"({"error":42})");
            else if (p.endsWith(QLatin1String("/empty")))
                responder->send(204);
            else if (p.endsWith(QLatin1String("/array")))
                responder->send(200, "[1]");
            else if (p.endsWith(QLatin1String("/too-deep")))
                responder->send(200, "{\"a\":" + QByteArray(100, '[') + QByteArray(100, ']') + "}");
            else if (p.endsWith(QLatin1String("/large")))
                responder->send(200, "{\"name\":\"" + QByteArray("\xc3\xa9").repeated(40'000) + "\"}");
            else if (p.endsWith(QLatin1String("/large-garbage")))
                responder->send(200, "{\"name\":\"" + QByteArray(100'000, 'x'));
            else if (p.endsWith(QLatin1String("/latin1")))
                responder->send(200, "{\"name\":\"Jos\xe9\"}", "application/json; charset=ISO-8859-1");
            else
                responder->send(200, "not json");
        });
        // Every JSON operation decodes alike; "admin/users/{id}" stands for them all.
        const auto user = [&](const char *id) { return api_->adminUser(QString::fromLatin1(id)); };
        // Returns status 0 when no ApiException was thrown, so an unexpected success fails the
        // comparison. Exceptions of other kinds pass through and fail the test.
        const auto apiError = [&](const char *id) {
            try {
                await(user(id));
            } catch (const ApiException &e) {
                return std::pair(e.statusCode(), e.message());
            }
            return std::pair(0, QString());
        };
        QCOMPARE(apiError("json-error"), std::pair(422, QString("bad email")));
        // A body that isn't JSON, or whose error is not a string, still yields the HTTP status,
        // with a general text in place of the server's.
        QCOMPARE(apiError("html-error"), std::pair(502, QString("Request failed")));
        QCOMPARE(apiError("error-not-text"), std::pair(400, QString("Request failed")));
        // A 204 has no body to parse and counts as an empty object, not as a format failure.
        QVERIFY(await(user("empty")) == Json::object());
        // The single byte E9 is é in Latin-1 but is not valid UTF-8 by itself, so the answer can't
        // simply be read as UTF-8.
        QCOMPARE(toQString(await(user("latin1"))["name"].get<std::string>()), QStringLiteral("Jos\u00e9"));
        // Large answers are parsed away from the caller's thread, to the same result.
        QCOMPARE(toQString(await(user("large"))["name"].get<std::string>()), QString(QChar(0xe9)).repeated(40'000));
        // The string in this answer is never closed. The failure of a large parse must reach the
        // caller as the same exception that a small one gives.
        QVERIFY_THROWS_EXCEPTION(FormatFailure, await(user("large-garbage")));
        // Valid JSON is not enough: the top level has to be an object.
        QVERIFY_THROWS_EXCEPTION(FormatFailure, await(user("array")));
        // No branch of the handler matches this id, so it gets the final "not json" answer.
        QVERIFY_THROWS_EXCEPTION(FormatFailure, await(user("garbage")));
        // The brackets are balanced, so this is well-formed JSON; it is the nesting of 100 arrays
        // inside an object that gets it refused.
        QVERIFY_THROWS_EXCEPTION(FormatFailure, await(user("too-deep")));
        QVERIFY_THROWS_EXCEPTION(FormatFailure, await(api_->cardMedia(QStringLiteral("c1"))));
    }

    void tokenAnswersMustBeComplete()
    {
        server_->setHandler([](const HttpRequest &, std::shared_ptr<HttpResponder> responder) {
            // The lifetime is a string instead of a number and the user is empty. The answer must
            // be refused as a whole, leaving neither a stored refresh token nor an access token in
            // memory.
            responder->send(200, R"({"access_token":"a","refresh_token":"r","expires_in":"900","user":{}})");
        });
        QVERIFY_THROWS_EXCEPTION(FormatFailure, await(api_->verifyCode("e", "c", "d", "n")));
        QVERIFY(store_->values.isEmpty());
        QVERIFY(!api_->hasAccessToken());
    }

    void expiredAccessTokenIsRefreshedFirst()
    {
        serveTokensAndPreview();
        signIn();
        clock_->advanceSeconds(900);
        // Expiring exactly now is still valid: this request goes out with "a1" and meets a 401.
        await(api_->previewRatings(QStringLiteral("c1")));
        // The first request carries "a1" and gets a 401; after the refresh it is sent a second
        // time with "a2".
        QCOMPARE(server_->requestsTo(QStringLiteral("reviews/preview")).size(), 2);
        QCOMPARE(server_->requestsTo(QStringLiteral("auth/refresh")).size(), 1);

        // Now "a2" (valid 900 s from the refresh) has expired: refresh first, send once.
        serveTokensAndPreview();
        // The store holds "r2" by now, which the fake server refuses. Putting "r1" back lets the
        // second refresh succeed.
        store_->values.insert(QStringLiteral("refresh_token"), QStringLiteral("r1"));
        clock_->advanceSeconds(901);
        await(api_->previewRatings(QStringLiteral("c1")));
        // The counts run on from the first half: one more refresh makes 2, and one more preview
        // makes 3. A fourth preview would mean that the expired token had been sent first.
        QCOMPARE(server_->requestsTo(QStringLiteral("auth/refresh")).size(), 2);
        QCOMPARE(server_->requestsTo(QStringLiteral("reviews/preview")).size(), 3);
        QCOMPARE(server_->requests().last().header("authorization"), QByteArray("Bearer a2"));
    }

    void concurrent401sShareOneRefresh()
    {
        serveTokensAndPreview();
        // The delay keeps the refresh unanswered long enough for the second request's 401 to
        // arrive while it is still running.
        refreshDelayMs_ = 100;
        signIn();
        auto first = api_->previewRatings(QStringLiteral("c1"));
        auto second = api_->previewRatings(QStringLiteral("c2"));
        await(std::move(first));
        await(std::move(second));
        QCOMPARE(server_->requestsTo(QStringLiteral("auth/refresh")).size(), 1);
        // Two requests, each sent once with "a1" and once with "a2", make 4.
        QCOMPARE(server_->requestsTo(QStringLiteral("reviews/preview")).size(), 4);
        QCOMPARE(store_->values.value(QStringLiteral("refresh_token")), QString("r2"));
    }

    void a401WithoutRefreshTokenFailsWithTheServersText()
    {
        // There is no sign-in here, so the store is empty and the 401 can't lead to a refresh. The
        // caller gets the status and text of the original answer.
        serveTokensAndPreview();
        try {
            await(api_->previewRatings(QStringLiteral("c1")));
            QFAIL("expected a 401");
        } catch (const ApiException &e) {
            QCOMPARE(e.statusCode(), 401);
            QCOMPARE(e.message(), QString("expired"));
        }
        QCOMPARE(server_->requestsTo(QStringLiteral("auth/refresh")).size(), 0);
    }

    void aRepeated401IsNotRefreshedAgain()
    {
        server_->setHandler([](const HttpRequest &request, std::shared_ptr<HttpResponder> responder) {
            if (request.path == QLatin1String("/v1/auth/refresh"))
                responder->send(200, tokensJson("a2", "r2"));
            else
                responder->send(401, R"({"error":"never"})");
        });
        // A refresh token alone is enough for this path: the request is rejected, the refresh
        // succeeds, and the repeat with "a2" is rejected as well.
        store_->values.insert(QStringLiteral("refresh_token"), QStringLiteral("r1"));
        QVERIFY_THROWS_EXCEPTION(ApiException, await(api_->adminStats()));
        QCOMPARE(server_->requestsTo(QStringLiteral("auth/refresh")).size(), 1);
        // The second 401 ends the attempt. Refreshing on every 401 would loop forever against this
        // server.
        QCOMPARE(server_->requestsTo(QStringLiteral("admin/stats")).size(), 2);
    }

    // A refusal with 400, 401 or 403 means that the token is of no more use. A 500 or no answer
    // says nothing about the token, so the user should stay signed in. Status 0 stands for the
    // unanswered case.
    void refusedRefreshForgetsTheTokenButATimeoutKeepsIt_data()
    {
        QTest::addColumn<int>("refreshStatus");
        QTest::addColumn<bool>("tokenKept");
        QTest::newRow("400") << 400 << false;
        QTest::newRow("401") << 401 << false;
        QTest::newRow("403") << 403 << false;
        QTest::newRow("500") << 500 << true;
        QTest::newRow("time-out") << 0 << true;
    }

    void refusedRefreshForgetsTheTokenButATimeoutKeepsIt()
    {
        QFETCH(int, refreshStatus);
        QFETCH(bool, tokenKept);
        // Replaces the client from init() with one that gives up after 300 ms, so the time-out row
        // ends quickly.
        makeClient(std::chrono::milliseconds(300));
        // Keeps the unanswered exchange alive after the handler returns, so that the client's own
        // time-out ends the wait.
        std::shared_ptr<HttpResponder> held;
        server_->setHandler([&](const HttpRequest &request, std::shared_ptr<HttpResponder> responder) {
            if (request.path != QLatin1String("/v1/auth/refresh"))
                responder->send(401, R"({"error":"expired"})");
            else if (refreshStatus == 0)
                held = responder;  // never answered
            else
                responder->send(refreshStatus, R"({"error":"refresh refused"})");
        });
        store_->values.insert(QStringLiteral("refresh_token"), QStringLiteral("r1"));
        try {
            await(api_->adminStats());
            QFAIL("expected a failure");
        } catch (const ApiException &e) {
            QCOMPARE(e.statusCode(), refreshStatus);  // the refresh's status, not the request's
            QCOMPARE(e.message(), QString("refresh refused"));
        } catch (const TransportFailure &e) {
            // Reached in the time-out row; the comparison with 0 makes a transport failure in any
            // other row fail the test.
            QVERIFY(e.timedOut());
            QCOMPARE(refreshStatus, 0);
        }
        QCOMPARE(store_->values.contains(QStringLiteral("refresh_token")), tokenKept);
    }

    void restoreRotatesTheStoredToken()
    {
        serveTokensAndPreview();
        // With nothing stored, restoring is not an error: it returns no tokens and sends no
        // request.
        QCOMPARE(await(api_->restore()), std::nullopt);
        QCOMPARE(server_->requests().size(), 0);
        store_->values.insert(QStringLiteral("refresh_token"), QStringLiteral("r1"));
        const auto tokens = await(api_->restore());
        QVERIFY(tokens);
        QCOMPARE(tokens->accessToken, QString("a2"));
        QCOMPARE(store_->values.value(QStringLiteral("refresh_token")), QString("r2"));
        await(api_->previewRatings(QStringLiteral("c1")));
        // A single request proves that restore() also installed "a2" in the client; otherwise a
        // 401 and a repeat would have been recorded.
        QCOMPARE(server_->requestsTo(QStringLiteral("reviews/preview")).size(), 1);
    }

    void logoutClearsTokensEvenWhenTheServerFails()
    {
        serveTokensAndPreview();
        signIn();
        // The server does not know auth/logout here: 404, yet the tokens are gone.
        QVERIFY_THROWS_EXCEPTION(ApiException, await(api_->logout()));
        QVERIFY(!api_->hasAccessToken());
        QVERIFY(store_->values.isEmpty());
        // The token has to be sent to the server although it is then erased, so it must be read
        // before the store is cleared.
        QCOMPARE(server_->requestsTo(QStringLiteral("auth/logout")).first().body,
                 QByteArray(R"({"refresh_token":"r1"})"));

        // Nothing stored: no request at all.
        const auto before = server_->requests().size();
        await(api_->logout());
        QCOMPARE(server_->requests().size(), before);
    }

    void transportFailuresAreTheirOwnKind()
    {
        // A port nobody listens on.
        QTcpServer probe;
        // Port 0 lets the system choose a free port. Closing the listener again leaves a number
        // that is very likely unused for the moment.
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const quint16 port = probe.serverPort();
        probe.close();
        ApiClient closed(QUrl(QStringLiteral("http://127.0.0.1:%1/v1/").arg(port)), store_, clock_);
        QVERIFY_THROWS_EXCEPTION(TransportFailure, await(closed.requestCode(QStringLiteral("a@b.c"))));

        // A connection dropped before any answer.
        server_->setHandler([](const HttpRequest &, std::shared_ptr<HttpResponder> responder) { responder->drop(); });
        // The connection was accepted this time, yet ending without a status line counts as a
        // transport failure too, not as an ApiException.
        QVERIFY_THROWS_EXCEPTION(TransportFailure, await(api_->requestCode(QStringLiteral("a@b.c"))));
    }

    void plainHttpToAnotherMachineIsNeverSent()
    {
        // The other tests use plain HTTP to the local machine without trouble, so what is refused
        // here is the combination of plain HTTP and another host.
        ApiClient remote(QUrl(QStringLiteral("http://192.0.2.1/v1/")), store_, clock_);
        // A configuration error, not a network failure: retrying cannot help.
        QVERIFY_THROWS_EXCEPTION(ConfigurationFailure,
                                 await(remote.verifyCode("a@b.c", "123456", "dev", "name"), 5000));
    }

    // The start-up restore and a request that meets an expired token at the same time
    // spend the stored refresh token once; a strict server would refuse the second use.
    void restoreSharesTheRefreshWithRequests()
    {
        serveTokensAndPreview();
        // Holds the refresh started by restore() open while the preview begins, so that the two
        // really overlap.
        refreshDelayMs_ = 100;
        signIn();
        // One second past the 900 s lifetime, so the preview also needs a new token before it can
        // succeed.
        clock_->advanceSeconds(901);
        auto restoring = api_->restore();
        auto previewing = api_->previewRatings(QStringLiteral("c1"));
        const auto tokens = await(std::move(restoring));
        await(std::move(previewing));
        QVERIFY(tokens);
        QCOMPARE(tokens->accessToken, QString("a2"));
        // One refresh serves both callers. Two would still pass against this lenient fake, which
        // is why the count is checked.
        QCOMPARE(server_->requestsTo(QStringLiteral("auth/refresh")).size(), 1);
        QCOMPARE(store_->values.value(QStringLiteral("refresh_token")), QString("r2"));
    }

    // A client destroyed while it waits for the credential store: the task ends, untouched.
    void aClientDestroyedMidTaskIsLeftAlone()
    {
        // The slow store keeps install() suspended, so the client can be destroyed while that task
        // is still waiting.
        store_->delay = std::chrono::milliseconds(300);
        auto installing =
            test::observe(api_->install(AuthTokens{.accessToken = "a", .refreshToken = "r", .expiresIn = 900}));
        // And one whose request is on the wire.
        std::shared_ptr<HttpResponder> held;
        // The responder is kept but not used, which leaves the request open; its arrival is also
        // the sign that the request has reached the server.
        server_->setHandler([&](const HttpRequest &, std::shared_ptr<HttpResponder> responder) { held = responder; });
        auto requesting = test::observe(api_->adminStats());
        // Destroying the client before this point could end the task before anything was sent, and
        // the case of an open request would go untested.
        QVERIFY(QTest::qWaitFor([&] { return held != nullptr; }));
        api_.reset();
        // Both tasks must come to an end without their client; one that hung would fail here.
        QVERIFY(test::waitForEnd(installing));
        QVERIFY(test::waitForEnd(requesting));
        // Each task has to report "gone", which sets this ending apart from a normal result or a
        // network error.
        QCOMPARE(installing->ended, QString("gone"));
        QCOMPARE(requesting->ended, QString("gone"));
    }
};

// Supplies a main() with a core application, whose event loop the sockets and timers need, but
// without a GUI. The moc include after it is required because the Q_OBJECT class is defined in a
// source file.
QTEST_GUILESS_MAIN(ApiClientTest)
#include "test_api_client.moc"
