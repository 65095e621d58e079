#pragma once

// The whole window offscreen: the root built as the app builds it, against the account
// server in this process (with root@example.org as its administrator and a stand-in for
// its speech program), and the helpers
// that drive it with keys and clicks. Test classes inherit it and call setUp()/tearDown()
// from init()/cleanup().
#include "api/api_client.h"
#include "app/mnemara_app.h"
#include "audio/click_sound.h"
#include "state/auth_state.h"
#include "state/product_state.h"
#include "ui/item_search.h"

#include "memory_platform.h"
#include "store_fixture.h"
#include "test_server.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace mnemara::test {

inline const QString email = QStringLiteral("ann@example.org");
inline const QString adminEmail = QStringLiteral("root@example.org");

// Counts the clicks instead of playing them.
struct CountingClick final : ClickSound {
    int played = 0;
    void play() override { ++played; }
};

class AppWindow {
protected:
    QTemporaryDir tools;
    std::unique_ptr<TestServer> server;
    std::unique_ptr<StoreFixture> store;
    std::shared_ptr<MemorySecureStore> secrets;
    std::shared_ptr<CountingClick> clicks;
    std::unique_ptr<MnemaraApp> app;
    QQuickWindow *window = nullptr;

    // Items by objectName through the visual tree.
    QQuickItem *item(const char *name) const { return findItemByName(window->contentItem(), QString::fromUtf8(name)); }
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
    // Waits for the item first: a view makes a new row's delegate at its next polish, which
    // on a slow build comes after the model has the row.
    void click(const char *name)
    {
        QTRY_VERIFY2(item(name), name);
        click(item(name));
    }
    // Waits for a frame, so that layouts changed by the last step are in place.
    void nextFrame()
    {
        QSignalSpy swapped(window, &QQuickWindow::frameSwapped);
        window->update();
        swapped.wait(1000);
    }
    void click(QQuickItem *target)
    {
        nextFrame();
        QTest::mouseClick(window, Qt::LeftButton, {}, target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
    }
    // An item by objectName inside another one.
    static QQuickItem *within(QQuickItem *root, const char *name) { return root ? findItemByName(root, QString::fromUtf8(name)) : nullptr; }
    QString textOf(const char *name) const
    {
        QQuickItem *found = item(name);
        return found ? found->property("text").toString() : QString();
    }

    // Signs in through the screen with the code from the mail log.
    void signIn(const QString &address = email)
    {
        QTRY_VERIFY(item("emailField")->hasActiveFocus());
        type(address);
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_VERIFY(shown("codeField"));
        QTRY_VERIFY(item("codeField")->hasActiveFocus());
        type(server->lastCode(address));
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_VERIFY(app->auth().signedIn());
        QTRY_VERIFY(item("homeShell"));
        QTRY_COMPARE(app->product().accountId(), std::optional<QString>(app->auth().userId()));
    }

    // `admin`: what the administration pages talk to instead of the server.
    void setUp(std::shared_ptr<AdminApi> admin = {})
    {
        server = std::make_unique<TestServer>([this](server::ServerOptions &options) {
            options.adminEmail = adminEmail;
            options.ttsCommand = TestServer::fakeSpeechProgram(tools.path());
        });
        store = std::make_unique<StoreFixture>();
        secrets = std::make_shared<MemorySecureStore>();
        clicks = std::make_shared<CountingClick>();
        auto api = std::make_shared<ApiClient>(QUrl(server->baseUrl()), secrets, std::make_shared<SystemClock>());
        app = std::make_unique<MnemaraApp>(MnemaraApp::Services{.api = api,
                                                                .database = store->database,
                                                                .preferences = std::make_shared<MemoryPreferences>(),
                                                                .secureStore = secrets,
                                                                .click = clicks,
                                                                .admin = std::move(admin)});
        QVERIFY(app->start());
        window = qobject_cast<QQuickWindow *>(app->engine().rootObjects().first());
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTRY_VERIFY(shown("emailField"));
    }

    void tearDown()
    {
        app.reset();
        store.reset();
        server.reset();
    }
};

} // namespace mnemara::test
