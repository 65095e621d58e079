// Signing in to the real account server with the code from its development mail.
#include "api/api_client.h"
#include "state/auth_state.h"

#include "await.h"
#include "memory_platform.h"
#include "store_fixture.h"
#include "test_server.h"

#include <QSignalSpy>
#include <QTest>

using namespace mnemara;
using test::await;

// The store is a member, so it outlives each AuthState made here: a second make() finds what the
// first one left, as a restarted app would.
class AuthStateServerTest : public QObject {
    Q_OBJECT

    std::shared_ptr<test::MemorySecureStore> store = std::make_shared<test::MemorySecureStore>();

    // Returns after the restore has reported a change, or after ten seconds without one.
    std::unique_ptr<AuthState> make(const test::TestServer &server)
    {
        auto api = std::make_shared<ApiClient>(QUrl(server.baseUrl()), store, std::make_shared<test::ManualClock>());
        auto auth = std::make_unique<AuthState>(api, store, std::make_shared<test::CountingUuidSource>());
        QSignalSpy changes(auth.get(), &AuthState::changed);
        if (auth->restoring())
            changes.wait(10000);
        return auth;
    }

private Q_SLOTS:
    void signInRestoreAndSignOut()
    {
        // Makes this address an administrator, which isAdmin() checks below.
        test::TestServer server([](server::ServerOptions &options) { options.adminEmail = "ann@example.org"; });
        auto auth = make(server);
        QVERIFY(!auth->signedIn());

        await(auth->requestCode(QStringLiteral(" Ann@Example.org")));
        QVERIFY(auth->codeSent());
        // The code is looked up under the normalised address, although it was requested with
        // capitals and a leading space.
        await(auth->verify(server.lastCode(QStringLiteral("ann@example.org"))));
        QVERIFY(auth->signedIn());
        QVERIFY(!auth->error());
        QCOMPARE(auth->email(), QStringLiteral("ann@example.org"));
        QVERIFY(auth->isAdmin());
        const QString userId = auth->userId();

        // The next start restores online with the stored refresh token, which rotates.
        const QString firstRefresh = store->values.value(QStringLiteral("refresh_token"));
        auto restarted = make(server);
        QVERIFY(restarted->signedIn());
        QCOMPARE(restarted->userId(), userId);
        // A real server's tokens cannot be predicted, so the test only asks that the stored one is
        // different.
        QVERIFY(store->values.value(QStringLiteral("refresh_token")) != firstRefresh);

        // Signed out through the second state, because it used up the first refresh token.
        await(restarted->signOut());
        QVERIFY(!restarted->signedIn());
        QVERIFY(!store->values.contains(QStringLiteral("refresh_token")));
    }
};

QTEST_GUILESS_MAIN(AuthStateServerTest)
#include "test_auth_state_server.moc"
