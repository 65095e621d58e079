#pragma once

#include "domain/fsrs_fitting.h"
#include "domain/fsrs_scheduler.h"

#include <random>
#include <vector>

namespace mnemara::test {

// Review logs drawn from the FSRS model itself: each card is scheduled by FsrsScheduler with
// the given weights and reviewed a little after it falls due, recalled with the model's
// probability R(t, S) for the whole days since its last review. Deterministic for a seed.
inline std::vector<LoggedReview> simulatedReviews(const FsrsScheduler::Weights &weights, qint64 reviewCount,
                                                  std::uint64_t seed, int days = 365)
{
    const FsrsScheduler scheduler(std::vector<double>(weights.begin(), weights.end()));
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    const QDateTime start(QDate(2025, 1, 6), QTime(8, 0), Qt::UTC);
    const QDateTime end = start.addDays(days);
    const auto ratingAfter = [&](bool recalled) {
        if (!recalled)
            return 1;
        const double u = uniform(random);
        return u < 0.15 ? 2 : u < 0.9 ? 3 : 4;
    };

    std::vector<LoggedReview> reviews;
    for (qint64 card = 0; qint64(reviews.size()) < reviewCount; ++card) {
        const QString id = QStringLiteral("card-%1").arg(card);
        QDateTime at = start.addSecs(qint64(uniform(random) * days / 2.0 * 86'400));
        SchedState state = SchedState::freshFor(QStringLiteral("fsrs"));
        std::optional<QDateTime> last;
        while (at < end && qint64(reviews.size()) < reviewCount) {
            bool recalled = uniform(random) < 0.75;  // a new card: no memory to model yet
            if (last) {
                const int t = elapsedDaysBetween(last->toMSecsSinceEpoch(), at.toMSecsSinceEpoch());
                const double S = FsrsScheduler::stabilityRead(state.stability.value_or(1.0));
                recalled = uniform(random) < (t >= 1 ? scheduler.forgettingCurve(t, S) : 0.95);
            }
            const int rating = ratingAfter(recalled);
            reviews.push_back({id, at.toMSecsSinceEpoch(), rating});
            const ScheduleResult next = scheduler.schedule(state, rating, at);
            state = next.state;
            last = at;
            const double interval = state.interval;
            // Learning steps are taken up to half an hour late; longer intervals up to an eighth
            // early or three eighths late.
            const qint64 lateness = interval < 1.0 ? qint64(uniform(random) * 1800)
                                                   : qint64((uniform(random) - 0.25) * interval * 0.5 * 86'400);
            at = next.due.addSecs(lateness);
        }
    }
    return reviews;
}

} // namespace mnemara::test
