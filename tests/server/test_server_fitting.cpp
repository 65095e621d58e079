// Fitting a user's FSRS weights on the account server, over real HTTP.
#include "domain/fsrs_fitting.h"
#include "domain/timestamps.h"
#include "review_simulator.h"
#include "server_reviews.h"
#include "test_server.h"

#include <QtTest>

using namespace mnemara;
using test::TestServer;

namespace {

// Checks a weight fit from request to result: simulated reviews go into a user's log on a test
// server, a job is started by POST or planted as a database row before a restart, polling waits
// for its end, and the outcome is read back from me and me/fsrs. The first test runs the fitting
// library itself on the same reviews to get the expected numbers. Each test builds its own server,
// so no state passes between them. The weights below feed the simulator and also serve as weights
// a user picks by hand.
const FsrsScheduler::Weights learner{0.8, 2.2, 5.5, 20.0, 6.4, 0.7, 1.9, 0.02, 1.8, 0.15,
                                     1.2, 1.5, 0.15, 0.35, 1.8, 0.4, 2.2, 0.45, 0.7};

// The user's newest job once it has finished.
Json finishedJob(TestServer &server, const QString &token)
{
    Json status;
    // Polls up to 600 times with 20 ms between, so about 12 seconds plus the requests. A null job
    // counts as unfinished. On running out, the last status is returned as it is, so a caller that
    // needs a finished job must check the status itself.
    for (int i = 0; i < 600; ++i) {
        status = server.get("me/fsrs", token).json;
        const std::string state = status["job"].is_null() ? "" : status["job"]["status"].get<std::string>();
        if (state == "completed" || state == "failed")
            return status;
        QTest::qWait(20);
    }
    return status;
}

// A null value gives an empty vector, so missing weights show up as a failed comparison instead of
// a JSON type exception.
std::vector<double> weightsOf(const Json &json)
{
    return json.is_array() ? json.get<std::vector<double>>() : std::vector<double>{};
}

} // namespace

class ServerFittingTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A user with a history gets weights fitted to it on their next GET /v1/me, with what
    // the fit measured; a second start while one runs is the same job; the day has a limit.
    void aUserGetsWeightsFittedToTheirReviews()
    {
        // A limit of two lets the test reach the refusal with a third start.
        TestServer server([](server::ServerOptions &options) { options.fitsPerDay = 2; });
        TestServer::Session ada = server.signIn(QStringLiteral("ada@example.org"));
        const QString userId = toQString(ada.user["id"].get<std::string>());
        QVERIFY(ada.user["fsrs_fit"].is_null());

        std::vector<LoggedReview> reviews = test::simulatedReviews(learner, 3000, 21);
        const QString elsewhere = reviews.front().cardId;
        test::writeServerReviews(server, userId, reviews, elsewhere);
        ada = server.signIn(QStringLiteral("ada@example.org"));
        QCOMPARE(server.get("me/fsrs", ada.accessToken).json["reviews"].get<int>(), 3000);

        const auto started = server.post("me/fsrs/optimize", Json::object(), ada.accessToken);
        QCOMPARE(started.status, 202);
        // Started again while it runs: the same job (unless it was already done: then a second).
        const auto again = server.post("me/fsrs/optimize", Json::object(), ada.accessToken);
        QCOMPARE(again.status, 202);
        // Counts the starts used up so far. The same id means the second POST joined the running
        // job and one start is used; a different id means the first had already ended and both are
        // used.
        int startedToday = again.json["id"] == started.json["id"] ? 1 : 2;
        QCOMPARE(finishedJob(server, ada.accessToken)["job"]["status"].get<std::string>(), std::string("completed"));

        // The same fit the library makes of the same log, less the card that began elsewhere.
        std::vector<LoggedReview> known = reviews;
        // The flag is set on every review of that card, not just its first, and must be in place
        // before the history is built from the list.
        for (LoggedReview &review : known)
            review.foundReviewed = review.cardId == elsewhere;
        const FsrsHistory history(known);
        const FsrsFit expected = fitFsrsWeights(history);
        const Json me = server.get("me", ada.accessToken).json;
        const Json status = server.get("me/fsrs", ada.accessToken).json;
        QCOMPARE(status["fsrs_w"], me["fsrs_w"]);
        QCOMPARE(status["fsrs_fit"], me["fsrs_fit"]);
        // Vectors compare with plain equality, so the weights must come through storage and JSON
        // unchanged to the last bit. The single doubles below go through QCOMPARE's fuzzy
        // comparison instead.
        QCOMPARE(weightsOf(me["fsrs_w"]), std::vector<double>(expected.weights.begin(), expected.weights.end()));
        const Json &fit = me["fsrs_fit"];
        QCOMPARE(fit["fitted"].get<std::string>(), std::string("all"));
        QCOMPARE(fit["reviews"].get<qint64>(), 3000);
        QCOMPARE(fit["predictions"].get<qint64>(), history.predictions());
        QCOMPARE(fit["log_loss"].get<double>(), expected.quality->logLoss);
        QCOMPARE(fit["rmse_bins"].get<double>(), expected.quality->rmseBins);
        QCOMPARE(fit["default_log_loss"].get<double>(), expected.defaultQuality->logLoss);
        QCOMPARE(fit["default_rmse_bins"].get<double>(), expected.defaultQuality->rmseBins);
        // Holds only while the server's clock reads the same as when the fit was stored, so no
        // advance may come before this line.
        QCOMPARE(fit["fitted_at"].get<std::string>(), formatTimestamp(server.now()).toStdString());

        // Uses up the rest of the day's two starts: one round if startedToday is 1, none if it is
        // 2. Each round waits for its job, since a start during a running job would return that
        // job and not count.
        for (; startedToday < 2; ++startedToday) {
            QCOMPARE(server.post("me/fsrs/optimize", Json::object(), ada.accessToken).status, 202);
            finishedJob(server, ada.accessToken);
        }
        const auto limited = server.post("me/fsrs/optimize", Json::object(), ada.accessToken);
        QCOMPARE(limited.status, 429);
        QVERIFY(!limited.retryAfter.empty());
        server.advance(24 * 3600);
        ada = server.signIn(QStringLiteral("ada@example.org"));
        QCOMPARE(server.post("me/fsrs/optimize", Json::object(), ada.accessToken).status, 202);
        // The job has to end before the reset below, so that the reset acts on the weights of a
        // finished fit.
        finishedJob(server, ada.accessToken);

        // Back to the default weights: what the fit measured goes with its weights.
        const Json reset = server.patch("me", Json{{"fsrs_w", nullptr}}, ada.accessToken).json;
        QVERIFY(reset["fsrs_w"].is_null());
        QVERIFY(reset["fsrs_fit"].is_null());
    }

    // Jobs a stop left behind run at the next start: once, unless they already took the
    // server down too often; weights the user chose after asking stay.
    void jobsLeftByAStopRunAgain_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("attempts");
        QTest::addColumn<bool>("weightsChosenSince");
        QTest::addColumn<QString>("finished");
        QTest::addColumn<bool>("fitted");
        QTest::newRow("queued") << "queued" << 0 << false << "completed" << true;
        QTest::newRow("cut short while running") << "running" << 1 << false << "completed" << true;
        // One earlier attempt, as in the row above, still lets the job run; three make it fail
        // without fitting.
        QTest::newRow("took the server down thrice") << "running" << 3 << false << "failed" << false;
        // The job itself completes, but its result is not stored, so fsrs_fit stays null.
        QTest::newRow("weights chosen since") << "queued" << 0 << true << "completed" << false;
    }

    void jobsLeftByAStopRunAgain()
    {
        QFETCH(QString, status);
        QFETCH(int, attempts);
        QFETCH(bool, weightsChosenSince);
        QFETCH(QString, finished);
        QFETCH(bool, fitted);
        TestServer server;
        // The first sign-in creates the user whose id the planted job and the reviews need.
        const QString userId = toQString(server.signIn(QStringLiteral("ada@example.org")).user["id"].get<std::string>());
        test::writeServerReviews(server, userId, test::simulatedReviews(learner, 3000, 6));
        const std::string chosen = Json(std::vector<double>(learner.begin(), learner.end())).dump();
        server.restart([&] {
            server.sql([&](server::SqlSession &db) {
                // The fixed id lets the test tell that the job which finished is this one and not
                // a new one.
                db.execute("INSERT INTO fsrs_fits (id, user_id, status, attempts, created_at, updated_at) "
                           "VALUES ('left', $1, $2, $3, '2026-03-01T08:00:00.000Z', '2026-03-01T08:00:00.000Z')",
                           userId, status, attempts);
                if (weightsChosenSince)
                    db.execute("UPDATE users SET fsrs_w = $1 WHERE id = $2", QString::fromStdString(chosen), userId);
            });
        });
        const QString token = server.signIn(QStringLiteral("ada@example.org")).accessToken;
        const Json job = finishedJob(server, token)["job"];
        QCOMPARE(job["id"].get<std::string>(), std::string("left"));
        QCOMPARE(QString::fromStdString(job["status"].get<std::string>()), finished);
        const Json me = server.get("me", token).json;
        QCOMPARE(me["fsrs_fit"].is_object(), fitted);
        if (weightsChosenSince)
            QCOMPARE(me["fsrs_w"].dump(), chosen);
        else
            QCOMPARE(me["fsrs_w"].is_array(), fitted);
    }

    // A log too short to fit anything records that it ran and keeps the weights the user had;
    // one user's fit never reads or writes another's.
    void aShortLogKeepsTheWeights()
    {
        TestServer server;
        const TestServer::Session ada = server.signIn(QStringLiteral("ada@example.org"));
        const TestServer::Session bob = server.signIn(QStringLiteral("bob@example.org"));
        // Only ada gets reviews, so the count of 0 checked for bob's log and fit would expose any
        // mixing of the two.
        test::writeServerReviews(server, toQString(ada.user["id"].get<std::string>()), test::simulatedReviews(learner, 3000, 4));
        const QString token = server.signIn(QStringLiteral("bob@example.org")).accessToken;
        const Json chosen = Json(std::vector<double>(learner.begin(), learner.end()));
        QCOMPARE(server.patch("me", Json{{"fsrs_w", chosen}}, token).status, 200);

        QCOMPARE(server.post("me/fsrs/optimize", Json::object(), token).status, 202);
        const Json status = finishedJob(server, token);
        QCOMPARE(status["reviews"].get<int>(), 0);
        const Json me = server.get("me", token).json;
        QCOMPARE(me["fsrs_w"], chosen);
        // Even a fit that changes nothing leaves a record, unlike the discarded one in the restart
        // test; its log_loss is null as there was nothing to measure.
        QCOMPARE(me["fsrs_fit"]["fitted"].get<std::string>(), std::string("none"));
        QCOMPARE(me["fsrs_fit"]["reviews"].get<int>(), 0);
        QVERIFY(me["fsrs_fit"]["log_loss"].is_null());

        QCOMPARE(server.get("me/fsrs", {}).status, 401);
    }
};

// Runs the tests under a QCoreApplication, without a GUI; QTest::qWait processes its events while
// polling.
QTEST_GUILESS_MAIN(ServerFittingTest)
#include "test_server_fitting.moc"
