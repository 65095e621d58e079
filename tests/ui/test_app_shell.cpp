// The whole window offscreen: the root built as the app builds it, against the account
// server in this process, driven with keys and clicks.
#include "api/api_client.h"
#include "app/mnemara_app.h"
#include "state/auth_state.h"
#include "state/product_state.h"
#include "ui/app_context.h"

#include "await.h"
#include "memory_platform.h"
#include "store_fixture.h"
#include "test_server.h"

#include <QGuiApplication>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

Q_IMPORT_QML_PLUGIN(Mnemara_UiPlugin)
Q_IMPORT_QML_PLUGIN(Mnemara_StatePlugin)
Q_IMPORT_QML_PLUGIN(Mnemara_ThemePlugin)
Q_IMPORT_QML_PLUGIN(Mnemara_L10nPlugin)
Q_IMPORT_QML_PLUGIN(Mnemara_AudioPlugin)

using namespace mnemara;
using test::await;

namespace {

const QString email = QStringLiteral("ann@example.org");

CardFields basic(const char *front)
{
    CardFields fields;
    fields.set(QStringLiteral("front"), QString::fromUtf8(front));
    fields.set(QStringLiteral("back"), QStringLiteral("x"));
    return fields;
}

} // namespace

class AppShellTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TestServer> server;
    std::unique_ptr<test::StoreFixture> store;
    std::shared_ptr<test::MemorySecureStore> secrets;
    std::unique_ptr<MnemaraApp> app;
    QQuickWindow *window = nullptr;

    // Items by objectName through the visual tree (delegates have no QObject parent to search).
    static QQuickItem *find(QQuickItem *root, const QString &name)
    {
        if (root->objectName() == name)
            return root;
        for (QQuickItem *child : root->childItems())
            if (QQuickItem *found = find(child, name))
                return found;
        return nullptr;
    }
    QQuickItem *item(const char *name) const { return find(window->contentItem(), QString::fromLatin1(name)); }
    bool shown(const char *name) const
    {
        QQuickItem *found = item(name);
        return found && found->isVisible();
    }
    void type(const QString &text)
    {
        for (const QChar c : text)
            QTest::keyClick(window, c.toLatin1());
    }
    void click(const char *name)
    {
        QQuickItem *target = item(name);
        QVERIFY2(target, name);
        QTest::mouseClick(window, Qt::LeftButton, {}, target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
    }

    // Signs in through the screen with the code from the mail log.
    void signIn()
    {
        QTRY_VERIFY(item("emailField")->hasActiveFocus());
        type(email);
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_VERIFY(shown("codeField"));
        QTRY_VERIFY(item("codeField")->hasActiveFocus());
        type(server->lastCode(email));
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_VERIFY(app->auth().signedIn());
        QTRY_VERIFY(item("homeShell"));
        QTRY_COMPARE(app->product().accountId(), std::optional<QString>(app->auth().userId()));
    }

private Q_SLOTS:
    void init()
    {
        server = std::make_unique<test::TestServer>();
        store = std::make_unique<test::StoreFixture>();
        secrets = std::make_shared<test::MemorySecureStore>();
        auto api = std::make_shared<ApiClient>(QUrl(server->baseUrl()), secrets, std::make_shared<SystemClock>());
        app = std::make_unique<MnemaraApp>(MnemaraApp::Services{.api = api,
                                                                .database = store->database,
                                                                .preferences = std::make_shared<test::MemoryPreferences>(),
                                                                .secureStore = secrets});
        QVERIFY(app->start());
        window = qobject_cast<QQuickWindow *>(app->engine().rootObjects().first());
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTRY_VERIFY(shown("emailField"));
    }

    void cleanup()
    {
        app.reset();
        store.reset();
        server.reset();
    }

    void signInThroughTheMailThenReviewWithTheKeyboard()
    {
        // A wrong address first: the error shows at once, the field keeps the text.
        QTRY_VERIFY(item("emailField")->hasActiveFocus());
        type("ann@");
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_VERIFY(shown("errorRow"));
        type("example.org");
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_VERIFY(shown("codeField"));
        QVERIFY(!shown("errorRow"));

        // A wrong code, then the one from the mail.
        QTRY_VERIFY(item("codeField")->hasActiveFocus());
        type("000000");
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_VERIFY(shown("errorRow"));
        QTRY_VERIFY(item("codeField")->hasActiveFocus());
        item("codeField")->setProperty("text", QString());
        type(server->lastCode(email));
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_VERIFY(app->auth().signedIn());
        QTRY_VERIFY(item("homeShell"));
        QTRY_COMPARE(app->product().accountId(), std::optional<QString>(app->auth().userId()));

        // Two due cards, then the Review destination.
        QVERIFY(await(app->product().createDeck("Food", "", "es", "")));
        QTRY_COMPARE(app->product().library()->decks()->rowCount(), 1);
        const QString deckId = app->product().library()->decks()->decks().front().id;
        await(app->product().saveCard(deckId, std::nullopt, basic("uno"), {}, "basic"));
        await(app->product().saveCard(deckId, std::nullopt, basic("dos"), {}, "basic"));
        QTRY_COMPARE(app->product().status()->dueCount(), 2);
        click("rail1");
        QTRY_VERIFY(shown("startButton"));
        click("startButton");
        ReviewSession &session = *app->product().session();
        QTRY_VERIFY(session.active());
        QTRY_VERIFY(item("reviewKeys")->hasActiveFocus());

        // 3 before the answer shows does nothing; Space reveals; 3 rates Good.
        QTest::keyClick(window, Qt::Key_3);
        QCOMPARE(session.index(), 0);
        QTest::keyClick(window, Qt::Key_Space);
        QVERIFY(session.revealed());
        QTRY_VERIFY(shown("rate3"));
        QTest::keyClick(window, Qt::Key_3);
        QTRY_COMPARE(session.index(), 1);
        QTRY_VERIFY(item("reviewKeys")->hasActiveFocus());
        QTest::keyClick(window, Qt::Key_Space);
        QTest::keyClick(window, Qt::Key_1);
        QTRY_VERIFY(session.done());
        QTRY_VERIFY(shown("summary"));
        QCOMPARE(session.ratingCounts(), (std::array<int, 4>{1, 0, 1, 0}));
        // Space on the summary does nothing.
        QTest::keyClick(window, Qt::Key_Space);
        QVERIFY(session.done());

        // Narrow and wide: the selected page and its session stay.
        window->resize(599, 800);
        QTRY_VERIFY(shown("navigationBar"));
        QVERIFY(!shown("navigationRail"));
        QVERIFY(shown("summary"));
        window->resize(600, 800);
        QTRY_VERIFY(shown("navigationRail"));
        QVERIFY(shown("railDivider"));
        window->resize(1200, 800);
        QTRY_COMPARE(item("navigationRail")->width(), 256.0);
        QVERIFY(shown("summary"));
    }

    // Sign-out with a change the server never got: the warning names the count; cancelling
    // keeps everything; confirming wipes the account and shows the sign-in screen.
    void signingOutWarnsAboutUnsyncedChanges()
    {
        signIn();
        const QString signedInAs = app->auth().userId();
        QTRY_VERIFY(!app->product().status()->syncing());
        server.reset();  // from now on nothing reaches a server
        QVERIFY(await(app->product().createDeck("Food", "", "", "")));
        window->resize(1280, 1100);  // the whole settings list in view
        click("rail2");
        QTRY_VERIFY(shown("signOutButton"));
        click("signOutButton");
        QTRY_VERIFY(shown("signOutWarning"));
        QCOMPARE(item("signOutWarning")->property("text").toString(),
                 QString("You have 1 unsynced changes. Signing out will permanently delete them from this device."));
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!shown("signOutWarning"));
        QVERIFY(app->auth().signedIn());

        click("signOutButton");
        QTRY_VERIFY(shown("signOutWarning"));
        // The dialog owns the popup item its text sits in.
        QObject *dialog = item("signOutWarning");
        while (dialog && dialog->objectName() != QLatin1String("signOutDialog"))
            dialog = dialog->parent();
        QVERIFY(dialog);
        QMetaObject::invokeMethod(dialog, "accept");
        QTRY_VERIFY(!app->auth().signedIn());
        QTRY_VERIFY(shown("emailField"));
        QVERIFY(store->run([account = signedInAs](Store &s) { return s.allDecks(account); }).empty());
    }
};

QTEST_MAIN(AppShellTest)
#include "test_app_shell.moc"
