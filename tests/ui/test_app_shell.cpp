// The application shell through its window: sign-in, review with the keyboard, the
// layouts by width, the settings and signing out.
#include "app/qml_plugins.h"
#include "state/theme_state.h"
#include "theme/app_theme.h"
#include "ui/shell/app_context.h"
#include "ui/controls/notice_host.h"

#include "app_window.h"
#include "await.h"
#include "review_simulator.h"
#include "server_reviews.h"

#include <QGuiApplication>

using namespace mnemara;
using test::adminEmail;
using test::await;
using test::email;

namespace {

CardFields basic(const char *front, const QString &back = QStringLiteral("x"))
{
    CardFields fields;
    fields.set(QStringLiteral("front"), QString::fromUtf8(front));
    fields.set(QStringLiteral("back"), back);
    return fields;
}

} // namespace

class AppShellTest : public QObject, public test::AppWindow {
    Q_OBJECT

private Q_SLOTS:
    void init() { setUp(); }
    void cleanup() { tearDown(); }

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
        retype("codeField", server->lastCode(email));
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_VERIFY(app->auth().signedIn());
        QTRY_VERIFY(item("homeShell"));
        QTRY_COMPARE(app->product().accountId(), std::optional<QString>(app->auth().userId()));

        // Two due cards, then the Review destination.
        startReview({basic("uno"), basic("dos")});
        if (QTest::currentTestFailed())
            return;
        ReviewSession &session = *app->product().session();
        QTRY_VERIFY(item("reviewKeys")->hasActiveFocus());

        // 3 before the answer shows does nothing; Space reveals; 3 rates Good. Each step
        // that happens clicks (sounds are on at first); with sounds off nothing clicks.
        QTest::keyClick(window, Qt::Key_3);
        QCOMPARE(session.index(), 0);
        QCOMPARE(clicks->played, 0);
        QTest::keyClick(window, Qt::Key_Space);
        QVERIFY(session.revealed());
        QTRY_VERIFY(shown("rate3"));
        QTest::keyClick(window, Qt::Key_3);
        QTRY_COMPARE(session.index(), 1);
        QCOMPARE(clicks->played, 2);
        await(app->context().appearance()->setSoundEnabled(false));
        QTRY_VERIFY(item("reviewKeys")->hasActiveFocus());
        QTest::keyClick(window, Qt::Key_Space);
        QTest::keyClick(window, Qt::Key_1);
        QTRY_VERIFY(session.done());
        QCOMPARE(clicks->played, 2);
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

    // The review with the pointer alone and keys after clicks: a click on the card reveals
    // it; Speak works before and after the reveal, and a click on it (or on Sync) leaves
    // Space and 1–4 to the review; a long answer scrolls with the wheel; at 480 wide the
    // four ratings share one row.
    void reviewWithThePointer()
    {
        signIn();
        QStringList lines;
        for (int i = 1; i <= 60; ++i)
            lines << QStringLiteral("line %1").arg(i);
        const QString answer = lines.join('\n');
        startReview({basic("uno", answer), basic("dos", answer), basic("tres", answer)});
        if (QTest::currentTestFailed())
            return;
        ReviewSession &session = *app->product().session();
        QTRY_VERIFY(shown("card"));
        const auto question = [&] { return item("question")->property("text").toString(); };

        // Speak, then Space: the reveal, not a second reading.
        click("speakButton");
        QCOMPARE(speech->said, QStringList{question()});
        QCOMPARE(speech->language, QString("es-ES"));
        QTest::keyClick(window, Qt::Key_Space);
        QTRY_VERIFY(session.revealed());
        QCOMPARE(speech->said.size(), 1);
        // Revealed, the card keeps its buttons and its wheel.
        click("speakButton");
        QTRY_COMPARE(speech->said.size(), 2);
        QCOMPARE(speech->said.last(), question() + ". " + lines.join('\n'));
        QQuickItem *scroller = item("cardScroller");
        QCOMPARE(scroller->property("contentY").toDouble(), 0.0);
        wheel(scroller, -3);
        QTRY_VERIFY(scroller->property("contentY").toDouble() > 0);
        QTest::keyClick(window, Qt::Key_3);
        QTRY_COMPARE(session.index(), 1);

        // A click anywhere on the card reveals it; after a click on Sync, 1 rates.
        QTRY_VERIFY(!session.revealed());
        click("card");
        QTRY_VERIFY(session.revealed());
        const auto syncButton = [&] { return within(item("reviewPage"), "syncButton"); };
        QTRY_VERIFY(syncButton()->isVisible());
        click(syncButton());
        QTest::keyClick(window, Qt::Key_1);
        QTRY_COMPARE(session.index(), 2);
        QCOMPARE(session.ratingCounts(), (std::array<int, 4>{1, 0, 1, 0}));

        // A button reached with Tab keeps Space: it presses the button; Enter, which no
        // button takes, still reveals.
        for (int step = 0; step < 20 && !item("speakButton")->hasActiveFocus(); ++step)
            QTest::keyClick(window, Qt::Key_Tab);
        QVERIFY(item("speakButton")->hasActiveFocus());
        const qsizetype spoken = speech->said.size();
        QTest::keyClick(window, Qt::Key_Space);
        QTRY_COMPARE(speech->said.size(), spoken + 1);
        QVERIFY(!session.revealed());
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_VERIFY(session.revealed());

        // Narrow: one row of four equal buttons across the width.
        window->resize(480, 800);
        QTRY_VERIFY(shown("rate4"));
        nextFrame();
        QQuickItem *row = item("ratings");
        double widths = 0;
        for (const char *name : {"rate1", "rate2", "rate3", "rate4"}) {
            QQuickItem *button = item(name);
            QCOMPARE(button->y(), item("rate1")->y());
            QCOMPARE(button->width(), item("rate1")->width());
            widths += button->width();
        }
        QCOMPARE(widths + 3 * 8, row->width());
        QTRY_COMPARE(row->width(), item("card")->width());
        click("rate4");
        QTRY_VERIFY(session.done());
        QCOMPARE(session.ratingCounts(), (std::array<int, 4>{1, 0, 1, 1}));
    }

    // After a rating its notice offers Undo: a click on it brings the card back unrevealed.
    // Once the rating is on the server, Ctrl+Z after a click takes it back there too.
    void aRatingIsUndoneFromItsNoticeAndWithCtrlZ()
    {
        signIn();
        startReview({basic("uno"), basic("dos"), basic("tres")});
        if (QTest::currentTestFailed())
            return;
        ReviewSession &session = *app->product().session();
        QTRY_VERIFY(shown("card"));
        nextFrame();
        const auto buttonAt = [&] { return item("showAnswerButton")->mapToScene(QPointF(0, 0)).y(); };
        const double before = buttonAt();
        click("card");
        QTRY_VERIFY(session.revealed());
        click("rate1");
        QTRY_COMPARE(session.index(), 1);
        QTRY_VERIFY(shown("noticeAction"));
        // The notice comes without moving the buttons under the pointer.
        nextFrame();
        QCOMPARE(buttonAt(), before);
        QCOMPARE(item("noticeText")->property("text").toString(), QStringLiteral("Rated Again"));
        QCOMPARE(item("noticeAction")->property("text").toString(), QStringLiteral("Undo"));
        click("noticeAction");
        QTRY_COMPARE(session.index(), 0);
        QVERIFY(!session.revealed());
        QCOMPARE(session.reviewedCount(), 0);
        QTRY_COMPARE(item("noticeText")->property("text").toString(), QStringLiteral("Rating undone"));

        // Rated Good, then on the server; keys after a click on Sync.
        click("card");
        QTRY_VERIFY(session.revealed());
        click("rate3");
        QTRY_COMPARE(session.index(), 1);
        const QString cardId = session.cards()[0].id;
        const auto serverReviews = [&] {
            std::int64_t count = 0;
            server->sql([&](server::SqlSession &db) {
                count = db.query("SELECT COUNT(*) FROM reviews WHERE card_id = $1", cardId).integerOrZero();
            });
            return count;
        };
        QTRY_COMPARE(serverReviews(), 1);
        const auto syncButton = [&] { return within(item("reviewPage"), "syncButton"); };
        click(syncButton());
        QTest::keyClick(window, Qt::Key_Z, Qt::ControlModifier);
        QTRY_COMPARE(session.index(), 0);
        QVERIFY(!session.revealed());
        QCOMPARE(session.ratingCounts(), (std::array<int, 4>{0, 0, 0, 0}));
        QCOMPARE(serverReviews(), 0);
        // Nothing left to undo: Ctrl+Z does nothing more.
        QVERIFY(!session.canUndo());
        QTest::keyClick(window, Qt::Key_Z, Qt::ControlModifier);
        QTest::qWait(50);
        QCOMPARE(session.index(), 0);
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
        QTRY_VERIFY(shown("signOutMessage"));
        QCOMPARE(item("signOutMessage")->property("text").toString(),
                 QString("You have 1 unsynced change. Signing out will permanently delete it from this device."));
        // The safe choice holds the focus; Escape dismisses.
        QTRY_VERIFY(item("signOutCancel")->hasActiveFocus());
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!shown("signOutMessage"));
        QVERIFY(app->auth().signedIn());

        click("signOutButton");
        QTRY_VERIFY(shown("signOutConfirm"));
        click("signOutConfirm");
        QTRY_VERIFY(!app->auth().signedIn());
        QTRY_VERIFY(shown("emailField"));
        QVERIFY(store->run([account = signedInAs](Store &s) { return s.allDecks(account); }).empty());
    }

    // A wipe that fails leaves the user signed in with everything as it was: the shell
    // still shows the account, and a second sign-out counts and deletes what is there.
    void aFailedSignOutKeepsTheAccount()
    {
        signIn();
        const QString signedInAs = app->auth().userId();
        QTRY_VERIFY(!app->product().status()->syncing());
        server.reset();
        QVERIFY(await(app->product().createDeck("Food", "", "", "")));
        store->run([](Store &s) {
            s.db().exec("CREATE TEMP TRIGGER refuse_wipe BEFORE DELETE ON decks BEGIN SELECT RAISE(ABORT, 'disk'); END");
        });
        window->resize(1280, 1100);
        click("rail2");
        QTRY_VERIFY(shown("signOutButton"));
        click("signOutButton");
        QTRY_VERIFY(shown("signOutConfirm"));
        click("signOutConfirm");
        QTRY_COMPARE(app->context().notices()->message(), QString("Something went wrong"));
        QVERIFY(app->auth().signedIn());
        QTRY_COMPARE(app->product().accountId(), std::optional<QString>(signedInAs));
        QTRY_COMPARE(app->product().library()->decks()->rowCount(), 1);

        store->run([](Store &s) { s.db().exec("DROP TRIGGER refuse_wipe"); });
        QTRY_VERIFY(!shown("signOutMessage"));
        QTRY_VERIFY(item("signOutButton")->isEnabled());
        click("signOutButton");
        QTRY_VERIFY(shown("signOutMessage"));
        QCOMPARE(item("signOutMessage")->property("text").toString(),
                 QString("You have 1 unsynced change. Signing out will permanently delete it from this device."));
        click("signOutConfirm");
        QTRY_VERIFY(!app->auth().signedIn());
        QVERIFY(store->run([account = signedInAs](Store &s) { return s.allDecks(account); }).empty());
        // What the notices said was about the account that is gone.
        QVERIFY(!app->context().notices()->visible());
    }

    // A notice closes with its close button or Escape (one with Retry has no timer), and
    // on a narrow window it stays above the bottom bar.
    void noticesCloseAndKeepClearOfTheBottomBar()
    {
        signIn();
        window->resize(480, 800);
        QTRY_VERIFY(shown("navigationBar"));
        NoticeHost &notices = *app->context().notices();
        int retried = 0;
        notices.showFailure("Could not save the deck", "Retry", [&] { ++retried; });
        QTRY_VERIFY(shown("noticeClose"));
        nextFrame();
        QQuickItem *bar = item("noticeText")->parentItem()->parentItem();
        const double noticeBottom = bar->mapToScene(QPointF(0, bar->height())).y();
        QVERIFY2(noticeBottom <= item("navigationBar")->mapToScene(QPointF(0, 0)).y(), qPrintable(QString::number(noticeBottom)));
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!notices.visible());
        notices.showFailure("Could not save the deck", "Retry", [&] { ++retried; });
        QTRY_VERIFY(shown("noticeClose"));
        click("noticeClose");
        QTRY_VERIFY(!notices.visible());
        QCOMPARE(retried, 0);
    }

    // Behind a modal dialog the screen darkens in the dark theme too: the scrim role at 32 %.
    void theScrimDarkensInTheDarkTheme()
    {
        signIn();
        await(app->context().appearance()->setMode("dark"));
        QTRY_VERIFY(app->context().theme()->dark());
        click("newDeckButton");
        QTRY_VERIFY(shown("deckNameField"));
        QQuickItem *scrim = nullptr;
        for (QQuickItem *layer : window->contentItem()->childItems())
            if (layer->inherits("QQuickOverlay"))
                for (QQuickItem *child : layer->childItems())
                    if (child->isVisible() && !child->inherits("QQuickPopupItem"))
                        scrim = child;
        QVERIFY(scrim);
        const QColor color = scrim->property("color").value<QColor>();
        QCOMPARE(color, app->context().theme()->palette().modalScrim());
        QVERIFY(color.lightness() < 20);
        QCOMPARE(qRound(color.alphaF() * 100), 32);
    }

    // Nothing unsynced: sign-out asks nothing and still wipes the account's rows.
    void signingOutWithEverythingSyncedAsksNothing()
    {
        signIn();
        const QString signedInAs = app->auth().userId();
        QVERIFY(await(app->product().createDeck("Food", "", "", "")));
        QTRY_VERIFY(!app->product().status()->syncing());
        app->product().syncNow();
        QTRY_COMPARE(await(app->product().unsyncedChangesCount()), std::int64_t(0));
        window->resize(1280, 1100);
        click("rail2");
        QTRY_VERIFY(shown("signOutButton"));
        click("signOutButton");
        QTRY_VERIFY(!app->auth().signedIn());
        QVERIFY(!shown("signOutMessage"));
        QVERIFY(store->run([account = signedInAs](Store &s) { return s.allDecks(account); }).empty());
    }

    // The window opens where it was, with the destination last chosen, also maximised; a
    // first start opens within the screen.
    void theWindowComesBackWhereItWas()
    {
        const QRect screen = window->screen()->availableGeometry();
        app.reset();
        preferences->values.clear();
        startApp();
        // Within the screen (where it goes on larger ones: the table of whereTheWindowOpens).
        QVERIFY(window->width() <= screen.width() && window->height() <= screen.height());
        QTRY_VERIFY(shown("emailField"));
        signIn();
        click("rail2");
        QTRY_VERIFY(shown("settingsPage"));
        // What the window manager does when a person drags and resizes the window.
        const QRect moved(screen.x() + 40, screen.y() + 30, 700, 500);
        window->setGeometry(moved);
        QTRY_COMPARE(window->geometry(), moved);
        restart();
        QTRY_VERIFY(item("homeShell"));
        QCOMPARE(window->geometry(), moved);
        QTRY_VERIFY(shown("settingsPage"));
        QVERIFY(!shown("decksPage"));

        click("rail1");
        QTRY_VERIFY(shown("reviewPage"));
        // Maximised as window managers do it: the whole screen's geometry first, the state a
        // moment later.
        window->setGeometry(screen);
        QTest::qWait(50);
        window->showMaximized();
        QTRY_VERIFY(window->windowStates().testFlag(Qt::WindowMaximized));
        restart();
        QTRY_VERIFY(item("homeShell"));
        QVERIFY(window->windowStates().testFlag(Qt::WindowMaximized));
        QTRY_VERIFY(shown("reviewPage"));
        // A maximised window keeps the size and place it had before for its way back.
        restart();
        QTRY_VERIFY(item("homeShell"));
        QCOMPARE(preferences->string(QStringLiteral("window/geometry")),
                 QStringLiteral("%1,%2,700,500").arg(moved.x()).arg(moved.y()));
    }

    // The shell's shortcuts, pressed after a click as a person would; an open dialog holds
    // them back, and Quit closes the window.
    void theShortcutsActFromTheKeyboard()
    {
        signIn();
        QVERIFY(await(app->product().createDeck("Food", "", "", "")));
        click("deckRow_Food");
        QTRY_VERIFY(item("deckRow_Food")->property("selected").toBool());
        const auto press = [this](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier) {
            QTest::keyClick(window, key, modifiers);
        };
        const auto pageClosed = [this] {
            QTRY_VERIFY(!item("shellStack")->property("busy").toBool());
            QTRY_COMPARE(item("shellStack")->property("depth").toInt(), 1);
        };

        // The buttons that do the same name the keys.
        hover(item("searchButton"));
        QTRY_VERIFY(tooltipShown());
        QCOMPARE(tooltipText(), QStringLiteral("Search (Ctrl+F)"));
        hover(item("syncButton"));
        QTRY_COMPARE(tooltipText(), QStringLiteral("Sync now (F5, Ctrl+R)"));

        press(Qt::Key_3);
        QTRY_VERIFY(shown("settingsPage"));
        press(Qt::Key_2);
        QTRY_VERIFY(shown("reviewPage"));
        press(Qt::Key_1);
        QTRY_VERIFY(shown("decksPage"));
        press(Qt::Key_Comma);
        QTRY_VERIFY(shown("settingsPage"));

        press(Qt::Key_F);
        QTRY_VERIFY(shown("searchField"));
        QTRY_VERIFY(input("searchField")->hasActiveFocus());
        // Again from the search field: still the one search page.
        press(Qt::Key_F);
        QTest::keyClick(window, Qt::Key_Escape);
        pageClosed();

        press(Qt::Key_I);
        QTRY_VERIFY(item("importPage"));
        QTest::keyClick(window, Qt::Key_Escape);
        pageClosed();

        // A new card goes to the deck on screen: none from the settings.
        press(Qt::Key_N);
        QTest::qWait(50);
        QVERIFY(!item("cardEditorPage"));
        press(Qt::Key_1);
        press(Qt::Key_N);
        QTRY_VERIFY(shown("cardEditorPage"));
        // Over the card editor a destination or a new page would throw its text away.
        type(QStringLiteral("half a card"));
        press(Qt::Key_3);
        press(Qt::Key_N);
        press(Qt::Key_I);
        QTest::qWait(50);
        QCOMPARE(item("shellStack")->property("depth").toInt(), 2);
        QVERIFY(shown("cardEditorPage"));
        QCOMPARE(item("homeShell")->property("currentIndex").toInt(), 0);
        QTest::keyClick(window, Qt::Key_Escape);
        pageClosed();

        press(Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
        QTRY_VERIFY(shown("deckNameField"));
        press(Qt::Key_2);
        QTest::qWait(50);
        QVERIFY(!shown("reviewPage"));
        click("deckDialogCancel");
        QTRY_VERIFY(!shown("deckNameField"));

        QSignalSpy syncs(app->product().status(), &AccountStatus::syncingChanged);
        QTRY_VERIFY(!app->product().status()->syncing());
        syncs.clear();
        press(Qt::Key_F5, Qt::NoModifier);
        QTRY_VERIFY(syncs.count() >= 2);
        syncs.clear();
        press(Qt::Key_R);
        QTRY_VERIFY(syncs.count() >= 2);

        press(Qt::Key_Q);
        QTRY_VERIFY(!window->isVisible());
    }

    // Ctrl+/ and the Settings entry show the shortcuts with their keys, in the interface
    // language; the dialog closes on Escape and gives the focus back.
    void theShortcutsAreListed()
    {
        signIn();
        window->resize(1280, 1100);
        const auto listed = [this] {
            QHash<QString, QString> rows;
            QQuickItem *list = item("shortcutList");
            if (!list)
                return rows;
            for (QQuickItem *row : list->property("contentItem").value<QQuickItem *>()->childItems())
                if (row->isVisible() && row->property("label").isValid())
                    rows.insert(row->property("label").toString(), row->property("keys").toString());
            return rows;
        };
        click("rail0");
        QTest::keyClick(window, Qt::Key_Slash, Qt::ControlModifier);
        QTRY_VERIFY(shown("shortcutList"));
        QTRY_COMPARE(listed().value("Search"), QString("Ctrl+F"));
        QCOMPARE(listed().value("New card"), QString("Ctrl+N"));
        QCOMPARE(listed().value("New deck"), QString("Ctrl+Shift+N"));
        QCOMPARE(listed().value("Sync now"), QString("F5, Ctrl+R"));
        QCOMPARE(listed().value("Settings"), QString("Ctrl+3, Ctrl+,"));
        QCOMPARE(listed().value("Close the page or dialog"), QString("Esc"));
        QCOMPARE(listed().value("Quit"), QString("Ctrl+Q"));
        QCOMPARE(listed().value("Undo the last rating"), QString("Ctrl+Z"));
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!shown("shortcutList"));

        click("rail2");
        click(segmentLabelled("language", "Русский"));
        QTRY_VERIFY(shown("shortcutsEntry"));
        QTRY_COMPARE(item("shortcutsEntry")->property("text").toString(), QString::fromUtf8("Сочетания клавиш"));
        click("shortcutsEntry");
        QTRY_VERIFY(shown("shortcutList"));
        QTRY_COMPARE(listed().value(QString::fromUtf8("Поиск")), QString("Ctrl+F"));
        QCOMPARE(listed().value(QString::fromUtf8("Выйти")), QString("Ctrl+Q"));
        click("shortcutsClose");
        QTRY_VERIFY(!shown("shortcutList"));
        QTRY_VERIFY(item("shortcutsEntry")->hasActiveFocus());

        // In a short window the list scrolls: Tab onto it, the arrows down to its end.
        window->resize(800, 420);
        QTest::keyClick(window, Qt::Key_Slash, Qt::ControlModifier);
        QTRY_VERIFY(shown("shortcutList"));
        QQuickItem *list = item("shortcutList");
        QTRY_VERIFY(list->height() < list->property("contentHeight").toDouble());
        QTest::keyClick(window, Qt::Key_Tab);
        QTRY_VERIFY(list->hasActiveFocus());
        const int rows = list->property("count").toInt();
        for (int row = 1; row < rows; ++row)
            QTest::keyClick(window, Qt::Key_Down);
        QTRY_COMPARE(list->property("currentIndex").toInt(), rows - 1);
        QTRY_VERIFY(list->property("atYEnd").toBool());
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!shown("shortcutList"));
    }

    // The appearance entries: the dynamic-colour line follows the state (this platform
    // reports no accent colour); a preset chosen with the keyboard turns dynamic colour
    // off, becomes the seed, and its swatch keeps the focus.
    void appearanceEntriesFollowAndChangeTheState()
    {
        signIn();
        window->resize(1280, 1100);
        click("rail2");
        ThemeState &appearance = *app->context().appearance();
        QTRY_VERIFY(shown("dynamicColorStatus"));
        QCOMPARE(item("dynamicColorStatus")->property("text").toString(), QString("Using the accent colour chosen below."));
        QCOMPARE(item("seedCaption")->property("text").toString(), QString("Selected: Brand indigo (default)"));
        QVERIFY(!shown("adminEntry"));

        click("dynamicColor");
        QTRY_VERIFY(appearance.dynamicColor());
        QTRY_COMPARE(item("dynamicColorStatus")->property("text").toString(),
                     QString("This system reports no accent colour, so the colour chosen below is used."));

        // Tab from the switch just clicked to the swatch, then Enter.
        for (int step = 0; step < 10 && !item("swatch_teal")->hasActiveFocus(); ++step)
            QTest::keyClick(window, Qt::Key_Tab);
        QVERIFY(item("swatch_teal")->hasActiveFocus());
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_COMPARE(appearance.seedHex(), QString("#00696E"));
        QVERIFY(!appearance.dynamicColor());
        QTRY_COMPARE(item("seedCaption")->property("text").toString(), QString("Selected: Teal"));
        QVERIFY(item("swatch_teal")->hasActiveFocus());
        QTRY_COMPARE(app->context().theme()->palette().primary(),
                     buildAppTheme(false, QColor("#00696E"), 0).scheme.color(color::Role::primary));

        // A colour set on another device selects no swatch.
        await(appearance.setSeedHex("#123456"));
        QTRY_COMPARE(item("seedCaption")->property("text").toString(), QString("Selected: Custom colour"));
    }

    // An administrator sees the console entry; it opens a page on top of the shell that
    // Escape closes, back on the settings with their scroll position.
    void administratorsOpenTheConsoleFromTheSettings()
    {
        signIn(adminEmail);
        window->resize(1280, 1100);
        click("rail2");
        QTRY_VERIFY(shown("adminEntry"));
        QCOMPARE(item("accountRole")->property("text").toString(), QString("Admin"));
        click("adminEntry");
        QTRY_VERIFY(shown("adminPage"));
        QTRY_VERIFY(item("adminPage")->hasActiveFocus());
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!item("adminPage"));
        QTRY_VERIFY(shown("settingsPage"));
    }

    // Tab walks the settings in their order and every step lands on an item that is in
    // view (a short window scrolls the list along).
    void tabWalksTheSettingsInOrder()
    {
        signIn();
        window->resize(800, 420);
        click("rail2");
        QTRY_VERIFY(item("rail2")->hasActiveFocus());
        QQuickItem *list = item("settingsList");
        QStringList walked;
        for (int step = 0; step < 40; ++step) {
            QTest::keyClick(window, Qt::Key_Tab);
            QQuickItem *focused = window->activeFocusItem();
            QVERIFY(focused);
            if (focused->objectName() == QLatin1String("rail0"))
                break;
            const QString name = focused->objectName().isEmpty() ? focused->property("label").toString()
                                                                 : focused->objectName();
            walked << name;
            if (list->isAncestorOf(focused)) {
                const QRectF inList = focused->mapRectToItem(list, QRectF(0, 0, focused->width(), focused->height()));
                QVERIFY2(inList.top() >= 0 && inList.bottom() <= list->height(), qPrintable(name));
            }
        }
        const QStringList expected{"System", "Light", "Dark", "Standard", "Medium", "High", "dynamicColor",
                                   "swatch_brand", "swatch_teal", "swatch_forest", "swatch_amber", "swatch_crimson",
                                   "swatch_magenta", "swatch_slate", "English", QString::fromUtf8("Русский"),
                                   "SM-2", "FSRS", "sounds", "shortcutsEntry", "signOutButton"};
        QCOMPARE(walked, expected);
    }

    // The statistics under the due count and on the deck's page, after two ratings made by
    // clicks: the heatmap answers the pointer and, after a click, the arrow keys; every text
    // follows a switch of the language.
    void statisticsByPointerAndKeys()
    {
        // The server's clock (which stands still) set to the app's: the reviews it logs stay
        // on today, as the app made them.
        server->advance(server->now().secsTo(QDateTime::currentDateTimeUtc()));
        signIn();
        window->resize(1280, 1100);
        startReview({basic("uno"), basic("dos")});
        if (QTest::currentTestFailed())
            return;
        ReviewSession &session = *app->product().session();
        for (int rated = 1; rated <= 2; ++rated) {
            QTRY_VERIFY(shown("card"));
            click("card");
            QTRY_VERIFY(session.revealed());
            click("rate3");
            QTRY_COMPARE(session.ratingCounts()[2], rated);
        }
        QTRY_VERIFY(shown("finishSummary"));
        click("finishSummary");

        const auto landingFigures = [&] { return within(item("reviewPage"), "statisticsFigures"); };
        QTRY_VERIFY(landingFigures()->isVisible());
        QQuickItem *heatmap = within(item("reviewPage"), "heatmap");
        QObject *figures = heatmap->property("figures").value<QObject *>();
        QTRY_COMPARE(figures->property("heatmapSummary").toString(), QString("Reviews in the last year: 2 on 1 day"));
        QCOMPARE(figures->property("retentionSummary").toString(),
                 QString("True retention: no data in the last 30 days, no data in the last year; the target is 90.0%"));
        // When they come due depends on the account's algorithm; both come within the month.
        QVERIFY(figures->property("forecastSummary").toString().startsWith("Due in the next 30 days: 2 cards, "));
        auto *days = figures->property("heatmap").value<QAbstractItemModel *>();
        const auto dayLabel = [&](int cell) {
            QString label;
            QMetaObject::invokeMethod(days, "labelAt", Q_RETURN_ARG(QString, label), Q_ARG(int, cell));
            return label;
        };
        const int today = figures->property("todayCell").toInt();
        QVERIFY2(dayLabel(today).endsWith(": 2 reviews"), qPrintable(dayLabel(today)));

        // The pointer over a day shows it; a click there gives the heatmap the keys.
        hover(heatmap);
        QTRY_VERIFY(tooltipShown());
        click(heatmap);
        QTRY_VERIFY(heatmap->hasActiveFocus());
        QTest::mouseMove(window, QPoint(2, 2));
        QTest::keyClick(window, Qt::Key_End);
        QTRY_COMPARE(heatmap->property("current").toInt(), today);
        QTRY_COMPARE(heatmap->property("shown").toInt(), today);
        QVERIFY(tooltipShown());
        QTest::keyClick(window, Qt::Key_Left);
        QCOMPARE(heatmap->property("current").toInt(), today - 7);
        QVERIFY(dayLabel(today - 7).endsWith(": 0 reviews"));
        QTest::keyClick(window, Qt::Key_Right);
        QTest::keyClick(window, Qt::Key_Down);  // after today there is no day: it stays
        QCOMPARE(heatmap->property("current").toInt(), today);

        // The deck's page: its statistics behind a tab.
        click("rail0");
        click("deckRow_Food");
        QTRY_VERIFY(shown("statisticsTab"));
        click("statisticsTab");
        QTRY_VERIFY(shown("deckStatistics"));
        QVERIFY(!shown("addCardButton"));
        QObject *deckFigures = within(item("deckStatistics"), "heatmap")->property("figures").value<QObject *>();
        QTRY_COMPARE(deckFigures->property("heatmapSummary").toString(), QString("Reviews in the last year: 2 on 1 day"));

        // Russian, with its plurals and its way of writing numbers.
        click("rail2");
        QTRY_VERIFY(shown("language"));
        QQuickItem *russian = nullptr;
        for (QQuickItem *segment : item("language")->findChildren<QQuickItem *>())
            if (segment->property("label").toString() == QString::fromUtf8("Русский"))
                russian = segment;
        QVERIFY(russian);
        click(russian);
        QTRY_COMPARE(figures->property("heatmapSummary").toString(),
                     QString::fromUtf8("Повторений за год: 2 за 1 день"));
        // Russian weeks start on Monday: the grid moves, today with it.
        QVERIFY(dayLabel(figures->property("todayCell").toInt()).endsWith(QString::fromUtf8(": 2 повторения")));
        QCOMPARE(figures->property("retentionSummary").toString(),
                 QString::fromUtf8("Фактическое запоминание: нет данных за 30 дней, нет данных за год; цель — 90,0") +
                     QChar(0x00A0) + u'%');
        click("rail1");
        QTRY_VERIFY(landingFigures()->isVisible());
    }

    // Personal scheduling shows while FSRS is chosen; a fit started by pointer shows its
    // progress, and its weights then schedule; the default weights come back by keys; the
    // texts follow a language switch.
    void personalSchedulingByPointer()
    {
        const test::TestServer::Session before = server->signIn(email);
        const QString userId = toQString(before.user["id"].get<std::string>());
        test::writeServerReviews(*server, userId, test::simulatedReviews(FsrsScheduler::defaultWeights, 3000, 8));
        signIn();
        window->resize(1280, 1100);
        click("rail2");
        QTRY_VERIFY(shown("algorithm"));
        QVERIFY(!shown("personalScheduling"));
        click(segmentLabelled("algorithm", "FSRS"));
        QTRY_VERIFY(shown("personalScheduling"));
        QObject *fitting = item("settingsPage")->property("fitting").value<QObject *>();
        QTRY_COMPARE(fitting->property("heldText").toString(), QString("3,000 reviews on the server"));
        QCOMPARE(fitting->property("weightsText").toString(), QString("Scheduling with the default weights"));
        QVERIFY(!shown("defaultWeightsButton"));

        click("fitButton");
        QTRY_VERIFY(shown("fitProgress"));
        SettingsState &settings = *app->context().settings();
        QTRY_VERIFY_WITH_TIMEOUT(settings.fsrsWeights().has_value(), 15'000);
        const Json record = server->get("me", before.accessToken).json;
        QCOMPARE(*settings.fsrsWeights(), record["fsrs_w"].get<std::vector<double>>());
        QCOMPARE(*settings.schedulerProfile().weights, *settings.fsrsWeights());
        QTRY_VERIFY(!shown("fitProgress"));
        QCOMPARE(fitting->property("weightsText").toString(), QString("Weights fitted to your reviews on Sunday, March 1, 2026"));
        QVERIFY(fitting->property("qualityText").toString().startsWith("Predictions "));
        QVERIFY(textOf("fitStatus").isEmpty());

        // Back to the defaults with the keys, from the fit button just clicked; the focus
        // stays in the section when the button goes.
        QTest::keyClick(window, Qt::Key_Tab);
        QVERIFY(item("defaultWeightsButton")->hasActiveFocus());
        QTest::keyClick(window, Qt::Key_Space);
        QTRY_VERIFY(!settings.fsrsWeights());
        QTRY_VERIFY(!shown("defaultWeightsButton"));
        QVERIFY(item("fitButton")->hasActiveFocus());
        QTRY_VERIFY(server->get("me", before.accessToken).json["fsrs_w"].is_null());
        QTRY_COMPARE(fitting->property("weightsText").toString(), QString("Scheduling with the default weights"));
        QVERIFY(fitting->property("qualityText").toString().isEmpty());

        click(segmentLabelled("language", "Русский"));
        QTRY_COMPARE(fitting->property("heldText").toString(),
                     QString::fromUtf8("3") + QChar(0x00A0) + QString::fromUtf8("000 повторений на сервере"));
        QCOMPARE(fitting->property("weightsText").toString(), QString::fromUtf8("Расписание по стандартным весам"));
    }

private:
    // A segment of a segmented control by its label.
    QQuickItem *segmentLabelled(const char *control, const char *label) const
    {
        for (QQuickItem *segment : item(control)->findChildren<QQuickItem *>())
            if (segment->property("label").toString() == QString::fromUtf8(label))
                return segment;
        return nullptr;
    }

    // A deck "Food" (Spanish) holding `cards`, all due, and the review started on it.
    void startReview(const QList<CardFields> &cards)
    {
        QVERIFY(await(app->product().createDeck("Food", "", "es", "")));
        QTRY_COMPARE(app->product().library()->decks()->rowCount(), 1);
        const QString deckId = app->product().library()->decks()->decks().front().id;
        for (const CardFields &fields : cards)
            await(app->product().saveCard(deckId, std::nullopt, fields, {}, "basic"));
        QTRY_COMPARE(app->product().status()->dueCount(), decltype(app->product().status()->dueCount())(cards.size()));
        click("rail1");
        QTRY_VERIFY(shown("startButton"));
        click("startButton");
        QTRY_VERIFY(app->product().session()->active());
    }
};

QTEST_MAIN(AppShellTest)
#include "test_app_shell.moc"
