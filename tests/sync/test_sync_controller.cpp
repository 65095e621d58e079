// When sync runs: one at a time, one rerun for any number of requests, back-off for
// passing failures only. The run and the timer are fakes, so nothing waits for real time.
#include "api/api_errors.h"
#include "sync/sync_controller.h"

#include "await.h"

#include <QPromise>
#include <QCoroFuture>
#include <QTest>

using namespace mnemara;
using namespace std::chrono_literals;

namespace {

// Stands in for the real timer by recording the last start(). Time passes only when a test calls
// elapse(), and a retry is pending exactly while a delay is set.
class FakeTimer final : public RetryTimer {
public:
    std::optional<std::chrono::milliseconds> delay;
    std::function<void()> fire;

    void start(std::chrono::milliseconds d, std::function<void()> f) override
    {
        delay = d;
        fire = std::move(f);
    }
    // Leaves the callback in place, so a test can still call it as a timer that fired too late
    // would.
    void cancel() override { delay.reset(); }
    bool pending() const override { return delay.has_value(); }

    void elapse()
    {
        // QVERIFY returns from this helper only; the test that called elapse() is marked as failed
        // but runs on.
        QVERIFY(delay);
        // Cleared before the callback runs, because the callback may lead to a new start(), whose
        // delay must not be wiped afterwards.
        delay.reset();
        fire();
    }
};

// Runs that finish when the test says so, with the outcome it chooses.
struct FakeRuns {
    struct Outcome {
        std::exception_ptr failure;  // null for success
        bool moreToDo = false;
    };
    int started = 0;
    std::vector<std::shared_ptr<QPromise<void>>> open;
    std::vector<Outcome> outcomes;  // per finished run

    QCoro::Task<bool> run()
    {
        ++started;
        // Shared between the list and this coroutine, so the promise outlives its removal from the
        // list in finish().
        auto promise = std::make_shared<QPromise<void>>();
        promise->start();
        open.push_back(promise);
        QFuture<void> future = promise->future();
        co_await future;
        // Outcomes are used up in the order they were queued; with none queued the run succeeds
        // and leaves no work.
        const Outcome outcome = outcomes.empty() ? Outcome{} : outcomes.front();
        if (!outcomes.empty())
            outcomes.erase(outcomes.begin());
        if (outcome.failure)
            std::rethrow_exception(outcome.failure);
        co_return outcome.moreToDo;
    }

    void finish(std::exception_ptr failure = nullptr, bool moreToDo = false)
    {
        // Queued before the promise finishes, since the resumed run reads it. A run must be open,
        // as the oldest one is taken without a check.
        outcomes.push_back({failure, moreToDo});
        auto promise = open.front();
        open.erase(open.begin());
        promise->finish();
        // The waiting run resumes through the event loop, so events are processed here before the
        // test looks at the counters.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
};

std::exception_ptr timeout()
{
    return std::make_exception_ptr(TransportFailure(QStringLiteral("timed out"), true));
}

// The tests below expect 503 and 429 to be retried, but 400, 401 and 403 not.
std::exception_ptr status(int code)
{
    return std::make_exception_ptr(ApiException(code, QStringLiteral("x")));
}

} // namespace

class SyncControllerTest : public QObject {
    Q_OBJECT

    FakeRuns runs;
    // Owned by the controller, so it is valid only until that controller is destroyed or init()
    // replaces it.
    FakeTimer *timer = nullptr;
    int successes = 0;
    int errors = 0;
    std::unique_ptr<SyncController> controller;

private Q_SLOTS:
    void init()
    {
        runs = FakeRuns();
        successes = errors = 0;
        auto fake = std::make_unique<FakeTimer>();
        // Taken before the timer is moved into the controller; afterwards fake is empty.
        timer = fake.get();
        controller = std::make_unique<SyncController>([this] { return runs.run(); }, [this] { ++successes; },
                                                      [this](std::exception_ptr) { ++errors; }, [] {}, std::move(fake));
    }

    void requestsDuringARunGiveExactlyOneRerun()
    {
        controller->schedule();
        QVERIFY(controller->running());
        controller->schedule();
        controller->schedule();
        controller->schedule();
        // The first request starts its run at once. The three made meanwhile start nothing yet and
        // together lead to the one rerun counted below.
        QCOMPARE(runs.started, 1);
        runs.finish();
        QCOMPARE(runs.started, 2);
        runs.finish();
        QCOMPARE(runs.started, 2);
        QVERIFY(!controller->running());
        QCOMPARE(successes, 2);
    }

    void aRunThatLeftWorkIsFollowedByAnotherAtOnce()
    {
        controller->schedule();
        // The run succeeds but reports more to do, so another starts with no new request. Two such
        // runs and a final one without remaining work make three, and all three count as
        // successes.
        runs.finish(nullptr, true);
        QCOMPARE(runs.started, 2);
        QVERIFY(controller->running());
        runs.finish(nullptr, true);
        QCOMPARE(runs.started, 3);
        runs.finish();
        QCOMPARE(runs.started, 3);
        QVERIFY(!controller->running());
        QCOMPARE(successes, 3);

        // After a dispose, nothing more starts.
        controller->schedule();
        // Disposed while the fourth run is open. That run reports more to do, yet no fifth one
        // starts.
        controller->dispose();
        runs.finish(nullptr, true);
        QCOMPARE(runs.started, 4);
        QVERIFY(!controller->running());
    }

    void passingFailuresBackOffAndSuccessResets()
    {
        // An expected message that never arrives fails the test, so this also checks that the
        // failure is logged as one to retry.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^sync run failed: .* \\(retrying later\\)$"));
        // The delay doubles from 5 s up to a ceiling of 300 s: after 160 s the next would be 320
        // s, so it stays at 300 s.
        const std::vector<std::chrono::milliseconds> expected{5s, 10s, 20s, 40s, 80s, 160s, 300s, 300s};
        controller->schedule();
        for (std::size_t i = 0; i < expected.size(); ++i) {
            // Timeouts and 503 answers alternate to show that both lengthen the same series.
            runs.finish(i % 2 ? status(503) : timeout());
            QCOMPARE(timer->delay, std::optional(expected[i]));
            // Starts the next run, which the following finish() needs.
            timer->elapse();
        }
        runs.finish();
        QVERIFY(!timer->pending());
        QCOMPARE(controller->failures(), 0);
        controller->schedule();
        // After the success the count starts again, so this failure waits 5 s and not the 300 s
        // reached before.
        runs.finish(status(429));
        QCOMPARE(timer->delay, std::optional(5000ms));
    }

    void otherFailuresAreNotRetried_data()
    {
        QTest::addColumn<int>("code");
        QTest::newRow("401") << 401;
        QTest::newRow("403") << 403;
        QTest::newRow("400") << 400;
    }

    void otherFailuresAreNotRetried()
    {
        QFETCH(int, code);
        // Each failed run leaves one line in the sync log, saying whether it is retried.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^sync run failed: HTTP %1: .* \\(not retried\\)$").arg(code)));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^sync run failed: bad \\(not retried\\)$"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^sync run failed: plain http \\(not retried\\)$"));
        controller->schedule();
        runs.finish(status(code));
        QCOMPARE(errors, 1);
        QVERIFY(!timer->pending());
        QVERIFY(!controller->running());
        // A failure that is not retried still leaves the controller ready for a new request.
        controller->schedule();
        runs.finish(std::make_exception_ptr(FormatFailure(QStringLiteral("bad"))));
        QVERIFY(!timer->pending());
        // A server address the client may not use stays unusable: reported, not retried.
        controller->schedule();
        runs.finish(std::make_exception_ptr(ConfigurationFailure(QStringLiteral("plain http"))));
        QCOMPARE(errors, 3);
        QVERIFY(!timer->pending());
    }

    void aRequestDuringBackOffRunsAtOnceAndKeepsTheCount()
    {
        controller->schedule();
        runs.finish(timeout());
        QVERIFY(timer->pending());
        controller->schedule();
        // The waiting retry is cancelled when the request starts its run, so the same work is not
        // run a second time.
        QVERIFY(!timer->pending());
        QCOMPARE(runs.started, 2);
        runs.finish(timeout());
        // Second failure in a row: the request did not reset the count, so the delay is 10 s and
        // not 5 s.
        QCOMPARE(timer->delay, std::optional(10000ms));
    }

    void nothingRunsAfterDispose()
    {
        controller->schedule();
        runs.finish(timeout());
        QVERIFY(timer->pending());
        // Copied while the timer is still there, to be called after dispose as a late timer event
        // would.
        auto fire = timer->fire;
        controller->dispose();
        QVERIFY(!timer->pending());
        fire();  // a timer that was about to fire
        controller->schedule();
        QCOMPARE(runs.started, 1);
    }

    void aRunMayOutliveItsController()
    {
        controller->schedule();
        // The run is still suspended here. Its promise is held by runs, not by the controller, so
        // it can be finished afterwards.
        controller.reset();
        runs.finish();  // must not touch the destroyed controller
        QCOMPARE(successes, 0);
    }
};

QTEST_GUILESS_MAIN(SyncControllerTest)
#include "test_sync_controller.moc"
