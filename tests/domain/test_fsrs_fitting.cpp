#include "domain/fsrs_fitting.h"
#include "domain/timestamps.h"
#include "review_simulator.h"

#include <QTest>

#include <random>

using namespace mnemara;

namespace {

using Weights = FsrsScheduler::Weights;

// Weights a learner might have: longer first memories, faster growth, harsher lapses.
const Weights learnerWeights{0.8,  2.2, 5.5,  20.0, 6.4, 0.7, 1.9,  0.02, 1.8, 0.15,
                             1.2,  1.5, 0.15, 0.35, 1.8, 0.4, 2.2, 0.45, 0.7};

LoggedReview review(const char *card, const char *isoTime, int rating, bool foundReviewed = false)
{
    return {QString::fromLatin1(card), parseTimestamp(QString::fromLatin1(isoTime))->toMSecsSinceEpoch(), rating,
            foundReviewed};
}

} // namespace

class FsrsFittingTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Every recall the fitting predicts is the one the scheduler itself would have computed
    // from the state it stored before that review, with default and other weights.
    void replayFollowsTheScheduler()
    {
        std::mt19937_64 random(7);
        for (const Weights &weights : {FsrsScheduler::defaultWeights, learnerWeights}) {
            const FsrsScheduler scheduler(std::vector<double>(weights.begin(), weights.end()));
            const FsrsReplay replay(weights);
            for (int card = 0; card < 200; ++card) {
                QDateTime at(QDate(2025, 3, 1), QTime(7, 0, 0, int(random() % 1000)), Qt::UTC);
                SchedState state = SchedState::freshFor(QStringLiteral("fsrs"));
                std::vector<ReplayStep> steps;
                std::vector<double> expected;  // recall before each review a day or more later
                qint64 previous = 0;
                for (int i = 0; i < 30; ++i) {
                    const int rating = 1 + int(random() % 4);
                    const qint64 ms = at.toMSecsSinceEpoch();
                    const int days = i == 0 ? 0 : elapsedDaysBetween(previous, ms);
                    if (i > 0 && days >= 1)
                        expected.push_back(scheduler.forgettingCurve(days, FsrsScheduler::stabilityRead(*state.stability)));
                    steps.push_back({ms, rating, days});
                    state = scheduler.schedule(state, rating, at).state;
                    previous = ms;
                    // Same day, the next day, or weeks later; now and then years.
                    const int gap = int(random() % 6);
                    at = at.addMSecs(gap == 0 ? 600'000 : gap == 5 ? 86'400'000LL * 800 : qint64(random() % (40 * 86'400'000LL)));
                }
                std::vector<RecallPrediction> predictions;
                replay.run(steps, false, predictions);
                QCOMPARE(predictions.size(), expected.size());
                for (std::size_t k = 0; k < predictions.size(); ++k)
                    QVERIFY2(std::abs(predictions[k].recall - expected[k]) < 1e-12, qPrintable(QString::number(k)));
            }
        }
    }

    // The hand-written derivatives agree with central differences, weight by weight.
    void gradientMatchesFiniteDifferences()
    {
        std::vector<LoggedReview> log = test::simulatedReviews(learnerWeights, 4000, 11);
        // Lapses long after a short first memory, where the lapse stability is capped by the
        // stability before (S / e^(w17·w18)) rather than given by the forget formula.
        const qint64 day = 86'400'000, first = log.front().reviewedAtMs;
        for (int card = 0; card < 40; ++card) {
            const QString id = QStringLiteral("short-%1").arg(card);
            log.push_back({id, first, 1});
            log.push_back({id, first + day, 3});
            log.push_back({id, first + day * (20 + card), 1});
            log.push_back({id, first + day * (22 + card), 3});
        }
        const FsrsHistory history(std::move(log));
        Weights at = learnerWeights;
        at[7] = 0.05;  // away from every range's edge
        WeightGradient gradient{};
        history.trainingLoss(at, &gradient);
        for (std::size_t i = 0; i < at.size(); ++i) {
            const double h = 1e-6 * std::max(1.0, std::abs(at[i]));
            Weights up = at, down = at;
            up[i] += h;
            down[i] -= h;
            const double numeric = (history.trainingLoss(up, nullptr) - history.trainingLoss(down, nullptr)) / (2 * h);
            QVERIFY2(std::abs(numeric - gradient[i]) <= 1e-5 + 1e-3 * std::abs(numeric),
                     qPrintable(QStringLiteral("w%1: analytic %2, numeric %3").arg(i).arg(gradient[i]).arg(numeric)));
        }
    }

    // Histories drawn from known weights: the fit predicts held-out reviews about as well as
    // the weights that made them, and better than the defaults.
    void fitRecoversGeneratingWeights()
    {
        const FsrsHistory history(test::simulatedReviews(learnerWeights, 30'000, 3));
        const FsrsFit fit = fitFsrsWeights(history);
        QCOMPARE(fit.fitted, FittedWeights::all);
        QVERIFY(fit.quality && fit.defaultQuality);
        const FitQuality truth = *history.heldOutQuality(learnerWeights);
        qInfo("held-out log loss: fitted %.4f, generating %.4f, defaults %.4f; RMSE bins %.4f, %.4f, %.4f",
              fit.quality->logLoss, truth.logLoss, fit.defaultQuality->logLoss, fit.quality->rmseBins,
              truth.rmseBins, fit.defaultQuality->rmseBins);
        QVERIFY(fit.quality->logLoss <= truth.logLoss + 0.005);
        QVERIFY(fit.quality->logLoss < fit.defaultQuality->logLoss);
        QVERIFY(fit.quality->rmseBins < fit.defaultQuality->rmseBins);
        // The weights the answer carries are fitted to everything, held-out reviews too.
        QVERIFY(history.heldOutQuality(fit.weights)->logLoss <= truth.logLoss + 0.005);
        // And the same history fits the same weights again.
        QCOMPARE(fitFsrsWeights(history).weights, fit.weights);
    }

    // Too little data keeps the defaults, a little more fits the initial stabilities only.
    void howMuchTheDataSupports_data()
    {
        QTest::addColumn<qint64>("reviews");
        QTest::addColumn<int>("fitted");
        QTest::newRow("nothing") << qint64(0) << int(FittedWeights::none);
        QTest::newRow("a first week") << qint64(40) << int(FittedWeights::none);
        QTest::newRow("a few hundred") << qint64(400) << int(FittedWeights::initial);
        QTest::newRow("thousands") << qint64(3000) << int(FittedWeights::all);
    }

    void howMuchTheDataSupports()
    {
        QFETCH(qint64, reviews);
        QFETCH(int, fitted);
        const FsrsHistory history(test::simulatedReviews(learnerWeights, reviews, 5));
        const FsrsFit fit = fitFsrsWeights(history);
        QCOMPARE(int(fit.fitted), fitted);
        QCOMPARE(fit.reviews, reviews);
        const Weights &defaults = FsrsScheduler::defaultWeights;
        const bool initialMoved = !std::equal(defaults.begin(), defaults.begin() + 4, fit.weights.begin());
        const bool restMoved = !std::equal(defaults.begin() + 4, defaults.end(), fit.weights.begin() + 4);
        QCOMPARE(initialMoved, fit.fitted != FittedWeights::none);
        QCOMPARE(restMoved, fit.fitted == FittedWeights::all);
        QVERIFY(std::is_sorted(fit.weights.begin(), fit.weights.begin() + 4));
        QCOMPARE(fit.quality.has_value(), fit.predictions > 0);
        if (reviews == 0)
            QCOMPARE(fit.predictions, 0);
    }

    // A card whose log starts in the middle of its life has no known state to replay; reviews
    // are read in time order whatever order they come in; a rating out of range is refused.
    void whatTheHistoryReads()
    {
        const std::vector<LoggedReview> log{
            review("b", "2025-01-09T08:00:00.000Z", 3), review("a", "2025-01-01T08:00:00.000Z", 3),
            review("a", "2025-01-04T08:00:00.000Z", 1), review("b", "2025-01-01T08:00:00.000Z", 4),
            review("c", "2025-01-01T08:00:00.000Z", 3, true), review("c", "2025-01-05T08:00:00.000Z", 3),
            review("a", "2025-01-04T09:00:00.000Z", 3)};
        const FsrsHistory history(log);
        QCOMPARE(history.reviews(), 7);
        QCOMPARE(history.predictions(), 2);  // a on the 4th, b on the 9th; c left out
        QCOMPARE(history.heldOutFrom(), log[0].reviewedAtMs);

        std::vector<LoggedReview> wrong = log;
        wrong[3].rating = 5;
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, FsrsHistory{wrong});
    }
};

QTEST_GUILESS_MAIN(FsrsFittingTest)
#include "test_fsrs_fitting.moc"
