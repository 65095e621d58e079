/*
 * Drives AuthState against a scripted HTTP server and an in-memory credential store, then checks
 * what it publishes and which keys it leaves behind. init() gives each test a fresh server, store
 * and id source, and the handler reads `status` at every request, so a test can turn the server
 * hostile halfway through. make() lets the start-up restore finish before it returns, so whatever
 * a restore should find must be in the store, and `status` set, before make() is called. After
 * that a test awaits one call and looks at both ends: the requests received and the values stored.
 */
#include "api/api_client.h"
#include "state/auth_state.h"

#include "await.h"
#include "fake_http_server.h"
#include "memory_platform.h"
#include "store_fixture.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

using namespace mnemara;
using test::await;
using Error = AuthState::Error;

// Lets the optional be a test data column, which QTest keeps by meta-type. The macro specialises a
// global template, so it has to stand outside the anonymous namespace below.
Q_DECLARE_METATYPE(std::optional<AuthState::Error>)

namespace {

// The answer to verify-code and to refresh alike. Its refresh token is r2 while tests store r1, so
// a test can see that the new one replaced the old.
const QByteArray tokens = R"({"access_token":"a","refresh_token":"r2","expires_in":900,)"
                          R"("user":{"id":"u1","email":"ann@example.org","role":"admin"}})";

// An address where a connection is refused at once. Port 0 lets the system choose a free port, and
// the probe closes it again when the function returns.
QUrl closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return QUrl(QStringLiteral("http://127.0.0.1:%1/v1/").arg(probe.serverPort()));
}

} // namespace

class AuthStateTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::FakeHttpServer> server;
    // Shared with the AuthState and its ApiClient, so a test can plant keys before make() and
    // inspect them afterwards.
    std::shared_ptr<test::MemorySecureStore> store;
    std::shared_ptr<test::CountingUuidSource> uuids;
    // The HTTP status of the next answers; anything but 200 applies to every path, refresh
    // included.
    int status = 200;

    // The spy cannot see a signal sent during construction, so restoring() is asked first and the
    // wait is skipped when there is nothing to wait for. The wait gives up after five seconds and
    // the state is returned as it is.
    std::unique_ptr<AuthState> make(const QUrl &base)
    {
        auto api = std::make_shared<ApiClient>(base, store, std::make_shared<test::ManualClock>());
        auto auth = std::make_unique<AuthState>(api, store, uuids);
        QSignalSpy changes(auth.get(), &AuthState::changed);
        if (auth->restoring())
            changes.wait(5000);
        return auth;
    }
    std::unique_ptr<AuthState> make() { return make(server->baseUrl()); }


private Q_SLOTS:
    void init()
    {
        server = std::make_unique<test::FakeHttpServer>();
        store = std::make_shared<test::MemorySecureStore>();
        uuids = std::make_shared<test::CountingUuidSource>();
        status = 200;
        // The status is tested before the path, so a failing server fails for all requests. Paths
        // other than the two that hand out tokens get a 200 without a body.
        server->setHandler([this](const test::HttpRequest &request, std::shared_ptr<test::HttpResponder> responder) {
            if (status != 200)
                responder->send(status, R"({"error":"no"})");
            else if (request.path.endsWith("verify-code") || request.path.endsWith("refresh"))
                responder->send(200, tokens);
            else
                responder->send(200);
        });
    }

    // Each invalid row has to be refused on the device, before a request is made.
    void emailIsCheckedAndNormalised_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("valid");
        QTest::newRow("spaces and capitals") << "  Ann@Example.ORG " << true;
        QTest::newRow("no dot after the at-sign") << "ann@example" << false;
        QTest::newRow("white space inside") << "an n@example.org" << false;
        QTest::newRow("two at-signs") << "ann@@example.org" << false;
        // The account server's rule, which the app shares: these once passed here and failed there.
        QTest::newRow("empty domain label") << "ann@example..org" << false;
        QTest::newRow("domain starting with a dot") << "ann@.example.org" << false;
        // 4 characters for "ann@", 247 for the label and 4 for ".org" make 255, one over the
        // limit.
        QTest::newRow("longer than 254") << QString("ann@" + QString(247, 'e') + ".org") << false;
        QTest::newRow("bidirectional override") << QString("ann@exa\u202Emple.org") << false;
        QTest::newRow("zero-width space") << QString("ann@exa\u200Bmple.org") << false;
    }

    void emailIsCheckedAndNormalised()
    {
        QFETCH(QString, typed);
        QFETCH(bool, valid);
        auto auth = make();
        await(auth->requestCode(typed));
        if (valid) {
            // With an empty store make() sends nothing, so the single request is the one for the
            // code.
            QCOMPARE(server->requests().size(), 1);
            // The exact body shows that the address is trimmed and lowercased before it is sent,
            // not only for display.
            QCOMPARE(server->requests()[0].body, QByteArray(R"({"email":"ann@example.org"})"));
            QVERIFY(auth->codeSent());
            QCOMPARE(auth->email(), QString("ann@example.org"));
        } else {
            QVERIFY(server->requests().isEmpty());
            QCOMPARE(auth->error(), Error::InvalidEmail);
        }
    }

    // Five and eleven digits lie on either side of the accepted lengths. Spaces around the code
    // are dropped; a space inside makes it invalid.
    void codesAreChecked_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("valid");
        QTest::newRow("five digits") << "12345" << false;
        QTest::newRow("eleven digits") << "12345678901" << false;
        QTest::newRow("six with spaces around") << " 123456 " << true;
        QTest::newRow("spaces between") << "123 456" << false;
    }

    void codesAreChecked()
    {
        QFETCH(QString, code);
        QFETCH(bool, valid);
        auto auth = make();
        await(auth->requestCode("ann@example.org"));
        await(auth->verify(code));
        if (valid) {
            // Filtered by path, because the request for the code is in the server's list as well.
            const QList<test::HttpRequest> verifies = server->requestsTo("auth/verify-code");
            QCOMPARE(verifies.size(), 1);
            const Json body = Json::parse(verifies[0].body.toStdString());
            QCOMPARE(toQString(body["code"].get<std::string>()), QString("123456"));
            // No device id was stored, so one was drawn from the counting source, whose first
            // value ends in 1.
            QCOMPARE(toQString(body["device_id"].get<std::string>()), QString("00000000-0000-4000-8000-000000000001"));
            QVERIFY(!toQString(body["device_name"].get<std::string>()).isEmpty());
            QVERIFY(auth->signedIn());
            QVERIFY(auth->isAdmin());
            QVERIFY(!auth->codeSent());
            // The cached profile is what a later restore without network falls back on.
            QVERIFY(store->values.contains("user_profile"));
        } else {
            QCOMPARE(auth->error(), Error::InvalidCode);
            QVERIFY(server->requestsTo("auth/verify-code").isEmpty());
        }
    }

    // 401 and 403 both count as a rejected code, and 404 stands for the statuses without a meaning
    // of their own.
    void serverAnswersBecomeErrors_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<std::optional<Error>>("expected");
        QTest::newRow("401") << 401 << std::optional(Error::CodeRejected);
        QTest::newRow("403") << 403 << std::optional(Error::CodeRejected);
        QTest::newRow("429") << 429 << std::optional(Error::TooManyRequests);
        QTest::newRow("503") << 503 << std::optional(Error::ServerUnavailable);
        QTest::newRow("404") << 404 << std::optional(Error::Unknown);
        QTest::newRow("422") << 422 << std::optional(Error::InvalidEmail);
    }

    void serverAnswersBecomeErrors()
    {
        QFETCH(int, answer);
        QFETCH(std::optional<Error>, expected);
        auto auth = make();
        await(auth->requestCode("ann@example.org"));
        // Changed only now, because the request for the code above still needs its 200.
        status = answer;
        // Created after the code request, so that only the signals of verify() are counted.
        QSignalSpy changes(auth.get(), &AuthState::changed);
        await(auth->verify("123456"));
        QCOMPARE(auth->error(), expected);
        QVERIFY(!auth->busy());
        QCOMPARE(changes.size(), 2);  // busy, then done
        QVERIFY(!auth->signedIn());
    }

    void networkFailureIsItsOwnError()
    {
        auto auth = make(closedPort());
        await(auth->requestCode("ann@example.org"));
        QCOMPARE(auth->error(), Error::Network);
        // Going back to the email step also clears the error of the last attempt.
        auth->changeEmail();
        QCOMPARE(auth->error(), std::nullopt);
    }

    // A server address that may not carry credentials is no network failure.
    void aRefusedServerAddressIsNotANetworkFailure()
    {
        // Plain http to a host other than this machine. closedPort() is plain http too, but on
        // loopback, and there the failure is reported as Network.
        auto auth = make(QUrl(QStringLiteral("http://192.0.2.1/v1/")));
        await(auth->requestCode("ann@example.org"));
        QCOMPARE(auth->error(), Error::Unknown);
    }

    // A refresh refused while the user works: back to sign-in with the restore message,
    // nothing else removed (the cached profile and device id stay for the next sign-in).
    void aSessionRefusedMidUseSignsTheUserOutOfTheScreens()
    {
        store->values.insert("refresh_token", "r1");
        store->values.insert("device_id", "dev");
        // Built by hand instead of with make(), because the test needs the client itself to send a
        // request that AuthState did not start.
        auto api = std::make_shared<ApiClient>(server->baseUrl(), store, std::make_shared<test::ManualClock>());
        AuthState auth(api, store, uuids);
        QTRY_VERIFY(!auth.restoring());
        QVERIFY(auth.signedIn());
        status = 401;  // every answer now, the refresh included
        // The caller still gets its exception; AuthState learns of the refused refresh through the
        // client they share.
        QVERIFY_THROWS_EXCEPTION(ApiException, await(api->adminStats()));
        QVERIFY(!auth.signedIn());
        QCOMPARE(auth.error(), Error::RestoreFailed);
        QCOMPARE(store->values.value("device_id"), QString("dev"));
        QVERIFY(!store->values.contains("refresh_token"));
    }

    // No token is the normal state of a first start, so there is no request and, unlike after a
    // failed restore, no error.
    void restoreWithoutTokenAsksNothing()
    {
        auto auth = make();
        QVERIFY(server->requests().isEmpty());
        QCOMPARE(auth->error(), std::nullopt);
        QVERIFY(!auth->signedIn());
    }

    void restoreOnline()
    {
        store->values.insert("refresh_token", "r1");
        auto auth = make();
        QVERIFY(auth->signedIn());
        QCOMPARE(auth->userId(), QString("u1"));
        // The token from the answer has to be stored in place of r1, or the next start would
        // present the old one.
        QCOMPARE(store->values.value("refresh_token"), QString("r2"));
    }

    void restoreOfflineUsesTheCachedProfile_data()
    {
        QTest::addColumn<bool>("profileStored");
        QTest::newRow("with profile") << true;
        QTest::newRow("without profile") << false;
    }

    void restoreOfflineUsesTheCachedProfile()
    {
        QFETCH(bool, profileStored);
        store->values.insert("refresh_token", "r1");
        if (profileStored)
            store->values.insert("user_profile", R"({"id":"u1","email":"ann@example.org"})");
        auto auth = make(closedPort());
        // Without network the cached profile decides: with it the user stays signed in, without it
        // the restore has failed.
        QCOMPARE(auth->signedIn(), profileStored);
        QCOMPARE(auth->error(), profileStored ? std::nullopt : std::optional(Error::RestoreFailed));
        // The cached profile names no role, so the lowest one applies; admin rights are not
        // assumed.
        QCOMPARE(auth->role(), QString("user"));
        QVERIFY(!auth->isAdmin());
    }

    void restoreRefusedForgetsTheToken()
    {
        store->values.insert("refresh_token", "r1");
        store->values.insert("user_profile", R"({"id":"u1","email":"ann@example.org"})");
        // Set before make(), which already runs the restore. A profile is cached here too, but a
        // refusal by the server outweighs it, unlike a missing network.
        status = 401;
        auto auth = make();
        QCOMPARE(auth->error(), Error::RestoreFailed);
        QVERIFY(!auth->signedIn());
        QVERIFY(!store->values.contains("refresh_token"));
    }

    void signingOutOffline()
    {
        store->values.insert("refresh_token", "r1");
        store->values.insert("user_profile", R"({"id":"u1","email":"ann@example.org"})");
        store->values.insert("device_id", "dev");
        auto auth = make(closedPort());
        QVERIFY(auth->signedIn());
        await(auth->signOut());
        QVERIFY(!auth->signedIn());
        QVERIFY(!store->values.contains("refresh_token"));
        QVERIFY(!store->values.contains("user_profile"));
        // The device id outlives the sign-out; only the token and the profile belong to the user.
        QCOMPARE(store->values.value("device_id"), QString("dev"));
    }

    // A credential store that cannot remove anything does not keep the user signed in.
    void signingOutOverABrokenCredentialStore_data()
    {
        QTest::addColumn<QUrl>("server");
        // The empty address means the running server. Data functions run before init(), so the
        // address of this row's server is not known yet.
        QTest::newRow("online") << QUrl();
        QTest::newRow("offline") << closedPort();
    }

    void signingOutOverABrokenCredentialStore()
    {
        QFETCH(QUrl, server);
        store->values.insert("refresh_token", "r1");
        store->values.insert("user_profile", R"({"id":"u1","email":"ann@example.org"})");
        // The fetched column hides the member of the same name, hence this->server.
        auto auth = make(server.isEmpty() ? this->server->baseUrl() : server);
        QVERIFY(auth->signedIn());
        // Switched on after the restore, so only the sign-out meets the failure.
        store->failRemovals = true;
        await(auth->signOut());
        QVERIFY(!auth->signedIn());
        QCOMPARE(auth->userId(), QString());
    }

    // The state object goes away while its tasks wait: they end without touching it.
    void destroyedMidTask()
    {
        auto auth = make();
        // Slows the store only after make(), so both tasks below are still suspended when the
        // object is destroyed.
        store->delay = std::chrono::milliseconds(20);
        auto signingOut = test::observe(auth->signOut());
        auto requesting = test::observe(auth->requestCode("ann@example.org"));
        auth.reset();
        QVERIFY(test::waitForEnd(signingOut));
        QVERIFY(test::waitForEnd(requesting));
        QCOMPARE(signingOut->ended, QString("gone"));
        QCOMPARE(requesting->ended, QString("gone"));
    }

    void concurrentCallersShareOneDeviceId()
    {
        auto auth = make();
        // Both calls are started before either is awaited. If each drew its own id, the count
        // below would be 2 and the stored id would match only one caller.
        auto first = auth->deviceId();
        auto second = auth->deviceId();
        const QString a = await(std::move(first));
        const QString b = await(std::move(second));
        QCOMPARE(a, b);
        QCOMPARE(uuids->count, 1);
        QCOMPARE(store->values.value("device_id"), a);
        QCOMPARE(await(auth->deviceId()), a);
    }
};

QTEST_GUILESS_MAIN(AuthStateTest)
#include "test_auth_state.moc"
