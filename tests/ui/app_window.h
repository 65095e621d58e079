#pragma once

// The whole window offscreen: the root built as the app builds it, against the account
// server in this process (with root@example.org as its administrator and a stand-in for
// its speech program), and the helpers
// that drive it with keys and clicks. Test classes inherit it and call setUp()/tearDown()
// from init()/cleanup().
#include "api/api_client.h"
#include "app/mnemara_app.h"
#include "audio/click_sound.h"
#include "audio/tts_service.h"
#include "state/auth_state.h"
#include "state/product_state.h"
#include "ui/controls/item_search.h"

#include "memory_platform.h"
#include "store_fixture.h"
#include "test_server.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QWheelEvent>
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

// Notes what would have been said, and in which language; it has a voice for every
// language but those in `silent` ("es").
struct RecordingSpeech final : SpeechEngine {
    QStringList said;
    QString language;
    QStringList silent;
    bool speaks(const QString &tag) const override { return !silent.contains(tag.section(u'-', 0, 0)); }
    void stop() override {}
    void setLanguage(const QString &tag) override { language = tag; }
    void say(const QString &text) override { said << text; }
};

class AppWindow {
protected:
    QTemporaryDir tools;
    std::unique_ptr<TestServer> server;
    std::unique_ptr<StoreFixture> store;
    std::shared_ptr<MemorySecureStore> secrets;
    std::shared_ptr<CountingClick> clicks;
    std::shared_ptr<RecordingSpeech> speech;
    std::shared_ptr<MemoryPreferences> preferences;
    std::shared_ptr<AdminApi> adminApi;
    std::unique_ptr<MnemaraApp> app;
    QQuickWindow *window = nullptr;

    // Items by objectName through the visual tree.
    QQuickItem *item(const char *name) const { return findItemByName(window->contentItem(), QString::fromUtf8(name)); }
    bool shown(const char *name) const
    {
        QQuickItem *found = item(name);
        return found && found->isVisible();
    }
    // Types as a keyboard does, a key press per character; characters beyond ASCII
    // (Cyrillic, emoji) arrive as the text of the key press, as an input method sends them.
    void type(const QString &text)
    {
        for (const char32_t point : text.toUcs4()) {
            if (point < 0x7f)
                QTest::keyClick(window, char(point));
            else
                QTest::sendKeyEvent(QTest::Click, window, Qt::Key_unknown, QString::fromUcs4(&point, 1), Qt::NoModifier);
        }
    }
    // The shown button labelled `text` (a menu entry, a choice of a combo box's list).
    QQuickItem *buttonLabelled(const QString &text) const
    {
        const auto find = [&](auto &self, QQuickItem *at) -> QQuickItem * {
            if (!at->isVisible())
                return nullptr;
            if (at->inherits("QQuickAbstractButton") && at->property("text").toString() == text)
                return at;
            for (QQuickItem *child : at->childItems())
                if (QQuickItem *found = self(self, child))
                    return found;
            return nullptr;
        };
        return find(find, window->contentItem());
    }
    // Whether a tooltip shows (Qt Quick shows one at a time).
    bool tooltipShown() const { return !tooltipText().isEmpty(); }
    // The text of the tooltip that shows; empty when none does.
    QString tooltipText() const
    {
        for (QQuickItem *layer : window->contentItem()->childItems())
            if (layer->inherits("QQuickOverlay"))
                for (QQuickItem *popup : layer->childItems())
                    if (popup->isVisible() && popup->parent() && popup->parent()->inherits("QQuickToolTip"))
                        return popup->parent()->property("text").toString();
        return {};
    }
    // The pointer rests over the centre of `target`.
    void hover(QQuickItem *target)
    {
        nextFrame();
        QTest::mouseMove(window, target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
    }
    // A field by name: a text field itself, or the input of one of our outlined fields.
    QQuickItem *input(const char *name) const
    {
        QQuickItem *field = item(name);
        if (!field)
            return nullptr;
        auto *inner = field->property("input").value<QQuickItem *>();
        return inner ? inner : field;
    }
    // A click into a field, then the keys: what was there is selected and typed over.
    void retype(const char *name, const QString &text)
    {
        QTRY_VERIFY2(input(name), name);
        click(input(name));
        QTRY_VERIFY2(input(name)->hasActiveFocus(), name);
        QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
        if (text.isEmpty())
            QTest::keyClick(window, Qt::Key_Backspace);
        else
            type(text);
    }
    // The wheel turned over the centre of `target` (negative `steps` scroll down).
    void wheel(QQuickItem *target, int steps)
    {
        nextFrame();
        const QPointF at = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QWheelEvent event(at, window->mapToGlobal(at), QPoint(), QPoint(0, 120 * steps), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        // A flickable measures the wheel's speed from the time stamps: a real one is needed.
        event.setTimestamp(quint64(QDateTime::currentMSecsSinceEpoch()));
        QGuiApplication::sendEvent(window, &event);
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
        speech = std::make_shared<RecordingSpeech>();
        preferences = std::make_shared<MemoryPreferences>();
        adminApi = std::move(admin);
        startApp();
        // The size the screens' tests are written for (the offscreen screen is 800 x 600, on
        // which a first start would fill it).
        window->resize(1024, 720);
        QTRY_VERIFY(shown("emailField"));
    }

    // The root built anew over the same store, secrets and preferences, as at the next start.
    void restart()
    {
        app.reset();
        window = nullptr;
        startApp();
    }

    void startApp()
    {
        auto api = std::make_shared<ApiClient>(QUrl(server->baseUrl()), secrets, std::make_shared<SystemClock>());
        app = std::make_unique<MnemaraApp>(MnemaraApp::Services{.api = api,
                                                                .database = store->database,
                                                                .preferences = preferences,
                                                                .secureStore = secrets,
                                                                .click = clicks,
                                                                .admin = adminApi,
                                                                .speech = speech});
        QVERIFY(app->start());
        window = qobject_cast<QQuickWindow *>(app->engine().rootObjects().first());
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }

    void tearDown()
    {
        app.reset();
        store.reset();
        server.reset();
    }
};

} // namespace mnemara::test
