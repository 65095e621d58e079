// Audits over every screen of the screenshot tour: a press at each control's centre
// reaches it, and a language switch at run time leaves no text behind.
#include "app/mnemara_app.h"
#include "screenshots/screen_tour.h"
#include "state/settings_state.h"
#include "ui/shell/app_context.h"

#include "await.h"
#include "screen_audit.h"

#include <QCoroTimer>
#include <QMap>
#include <QTest>

using namespace mnemara;
using test::await;

namespace {

using namespace std::chrono_literals;

// The engine must already have loaded its QML: first() needs a non-empty list of root objects. If
// the root object is no QQuickWindow, the cast gives null.
QQuickWindow *windowOf(MnemaraApp &root)
{
    return qobject_cast<QQuickWindow *>(root.engine().rootObjects().first());
}

// The language is taken by value because the coroutine keeps it across its suspensions, where a
// reference to a temporary would dangle. The app is only referenced, so it must outlive the task.
QCoro::Task<> switchLanguage(MnemaraApp &root, QString language)
{
    auto switching = root.context().settings()->setLocale(language);
    co_await switching;
    // Waits a fixed time rather than for a condition, so that the event loop can run once the
    // locale is set and before the caller reads the screen.
    auto settling = QCoro::sleepFor(300ms);
    co_await settling;
}

// Every stop of the tour, in its order.
const QStringList tourScreens{"sign-in", "decks", "deck-detail", "deck-statistics", "deck-dialog", "card-editor",
                              "search", "import", "conflicts", "settings", "settings-end", "sign-out-warning", "shortcuts",
                              "admin-stats", "admin-users", "admin-user", "admin-audit", "review-landing",
                              "review-statistics", "review-question", "review-answer", "review-undo-offer", "review-summary"};

// Sorts its own copy, so the report does not depend on the order in which faults were found.
// Callers put the same line break and indent before the first entry.
QString listed(QStringList texts)
{
    texts.sort();
    return texts.join(QStringLiteral("\n    "));
}

} // namespace

// Both audits gather what they find in local lists while the tour runs and assert only afterwards.
// One run then reports every fault, and QVERIFY, which returns from its function, stays out of the
// coroutine callbacks.
class ScreenAuditsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // English, light, wide and narrow.
    void everyControlTakesThePressAtItsCentre()
    {
        QStringList faults;
        // Holds each screen once, at the place of its first visit, so several looks still give one
        // list that can be compared with tourScreens, order included.
        QStringList visited;
        QList<TourLook> looks;
        for (const QSize &size : ScreenTour::sizes())
            looks.append({size, false, "en"});
        const bool toured = await(ScreenTour::run(looks, [&](MnemaraApp &root, TourStop stop) -> QCoro::Task<> {
                                      if (!visited.contains(stop.screen))
                                          visited << stop.screen;
                                      int checked = 0;
                                      // The look's suffix tells apart the same fault found at two
                                      // window sizes.
                                      const QString at = stop.screen + u' ' + stop.look.suffix() + QStringLiteral(": ");
                                      for (const QString &fault : test::hitFaults(windowOf(root), &checked))
                                          faults << at + fault;
                                      // Every screen has controls: none looked at means the audit saw nothing.
                                      if (checked == 0)
                                          faults << at + QStringLiteral("no control was checked");
                                      // Nothing is awaited here, but co_return makes the lambda a
                                      // coroutine and so gives it its Task.
                                      co_return;
                                  }),
                                  300'000);
        QVERIFY(toured);
        QCOMPARE(visited, tourScreens);
        QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("\n    ") + listed(faults)));
    }

    // Each screen, reached in English and switched to Russian, shows what it shows when
    // reached in Russian: no text stays behind in the old language.
    void aLanguageSwitchReachesEveryText()
    {
        for (const QSize &size : ScreenTour::sizes()) {
            // Texts are kept as sets: their order on the screen and repeated texts do not count.
            QMap<QString, QSet<QString>> switched, russian;
            const bool first = await(
                ScreenTour::run({{size, false, "en"}}, [&](MnemaraApp &root, TourStop stop) -> QCoro::Task<> {
                    // The switch happens while the screen is open, so what is already built has to
                    // change its text.
                    auto toRussian = switchLanguage(root, QStringLiteral("ru"));
                    co_await toRussian;
                    switched[stop.screen] = test::visibleTexts(windowOf(root));
                    // The next screen must again be reached in English; left in Russian, it would
                    // be built in the new language and prove nothing about the switch.
                    auto back = switchLanguage(root, QStringLiteral("en"));
                    co_await back;
                }),
                300'000);
            QVERIFY(first);
            const bool second = await(
                ScreenTour::run({{size, false, "ru"}}, [&](MnemaraApp &root, TourStop stop) -> QCoro::Task<> {
                    russian[stop.screen] = test::visibleTexts(windowOf(root));
                    co_return;
                }),
                300'000);
            QVERIFY(second);
            // Compared as sets because QMap sorts its keys and the order of the tour is lost.
            QCOMPARE(QSet<QString>(switched.keyBegin(), switched.keyEnd()),
                     QSet<QString>(tourScreens.begin(), tourScreens.end()));
            // With equal keys, russian[it.key()] below always finds an entry; for an unknown key
            // QMap would insert an empty set.
            QCOMPARE(switched.keys(), russian.keys());
            QStringList differences;
            for (auto it = switched.cbegin(); it != switched.cend(); ++it) {
                const QSet<QString> &started = russian[it.key()];
                const QStringList stale = (it.value() - started).values();
                const QStringList missing = (started - it.value()).values();
                // Either side alone is a fault. A label left in English shows up as stale, and its
                // Russian text as missing. Both lists go into the last arg() call together, so a
                // "%5" inside a screen's text is not taken for a placeholder.
                if (!stale.isEmpty() || !missing.isEmpty())
                    differences << QStringLiteral("%1 at %2x%3: after the switch\n      %4\n    instead of\n      %5")
                                       .arg(it.key()).arg(size.width()).arg(size.height())
                                       .arg(stale.join(QStringLiteral("\n      ")), missing.join(QStringLiteral("\n      ")));
            }
            QVERIFY2(differences.isEmpty(), qPrintable(QStringLiteral("\n    ") + listed(differences)));
        }
    }
};

QTEST_MAIN(ScreenAuditsTest)
#include "test_screen_audits.moc"
