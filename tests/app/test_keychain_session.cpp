// The sign-in kept in the system keychain: the root assembled as the app assembles it,
// signed in against the account server in this process, then built again from nothing;
// the session comes back from the keychain and no token lies in the clear under HOME.
// Run on a session bus with an unlocked secret service (with_keyring.sh).
#include "api/api_client.h"
#include "app/mnemara_app.h"
#include "app/qml_plugins.h"
#include "db/app_database.h"
#include "db/connection/connection_io.h"
#include "platform/clock.h"
#include "platform/keychain_secure_store.h"
#include "platform/platform_services.h"
#include "state/auth_state.h"

#include "await.h"
#include "test_server.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QTest>

using namespace mnemara;
using test::await;

namespace {

const QString email = QStringLiteral("ann@example.org");

// The files under HOME that hold `secret` as it is.
QStringList filesHolding(const QByteArray &secret)
{
    QStringList found;
    QDirIterator files(QDir::homePath(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(secret))
            found << file.fileName();
    }
    return found;
}

} // namespace

class KeychainSessionTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TestServer> server;

    std::unique_ptr<MnemaraApp> makeRoot()
    {
        const PlatformServices platform = registerPlatformServices();
        auto api = std::make_shared<ApiClient>(QUrl(server->baseUrl()), platform.secureStore,
                                               std::make_shared<SystemClock>());
        auto database = std::make_shared<AppDatabase>(openAppDatabase(platform.appDataDir));
        return std::make_unique<MnemaraApp>(MnemaraApp::Services{.api = api,
                                                                 .database = database,
                                                                 .preferences = platform.preferences,
                                                                 .secureStore = platform.secureStore});
    }

private Q_SLOTS:
    void init() { server = std::make_unique<test::TestServer>(); }
    void cleanup() { server.reset(); }

    void aSecretWrittenIsReadBackByAnotherStoreAndRemoved()
    {
        {
            KeychainSecureStore store(QStringLiteral("mnemara-test"));
            await(store.write("probe", "value-7f3a"));
        }
        KeychainSecureStore again(QStringLiteral("mnemara-test"));
        QCOMPARE(await(again.read("probe")), std::optional<QString>("value-7f3a"));
        await(again.remove("probe"));
        QCOMPARE(await(KeychainSecureStore(QStringLiteral("mnemara-test")).read("probe")), std::nullopt);
    }

    void theSessionComesBackFromTheKeychain()
    {
        QString userId;
        {
            auto root = makeRoot();
            QVERIFY(root->start());
            QTRY_VERIFY(!root->auth().restoring());
            QVERIFY(!root->auth().signedIn());
            await(root->auth().requestCode(email));
            await(root->auth().verify(server->lastCode(email)));
            QVERIFY(root->auth().signedIn());
            userId = root->auth().userId();
        }

        // What the keychain holds now is what a new start restores from.
        const std::optional<QString> refresh = await(registerPlatformServices().secureStore->read("refresh_token"));
        QVERIFY(refresh && !refresh->isEmpty());
        QCOMPARE(filesHolding(refresh->toUtf8()), QStringList());

        auto root = makeRoot();
        QVERIFY(root->start());
        QTRY_VERIFY(!root->auth().restoring());
        QVERIFY(root->auth().signedIn());
        QCOMPARE(root->auth().userId(), userId);
        QCOMPARE(root->auth().email(), email);
    }
};

int main(int argc, char **argv)
{
    QGuiApplication application(argc, argv);
    // The keychain entries and the data folder are named after the application.
    QGuiApplication::setOrganizationName(QStringLiteral("Mnemara"));
    QGuiApplication::setApplicationName(QStringLiteral("Mnemara"));
    KeychainSessionTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_keychain_session.moc"
