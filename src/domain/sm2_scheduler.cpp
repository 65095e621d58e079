/*
 * Computes a card's next state and due time from its stored state and a rating. Stored values are
 * brought into range first, and the next interval uses the ease from before this review.
 */
#include "domain/sm2_scheduler.h"

#include <algorithm>
#include <cmath>

namespace mnemara {

namespace {

constexpr double minEase = 1.3;
constexpr double maxEase = 3.0;
constexpr double fallbackEase = 2.5;
constexpr double failedInterval = 0.1;  // the shortest interval this scheduler gives

int qualityOf(int rating)
{
    switch (rating) {
    case 1: return 1;
    case 2: return 3;
    case 4: return 5;
    default: return 4;
    }
}

} // namespace

std::shared_ptr<const Sm2Scheduler> Sm2Scheduler::instance()
{
    static const auto shared = std::make_shared<const Sm2Scheduler>();
    return shared;
}

ScheduleResult Sm2Scheduler::schedule(const SchedState &state, int rating, const QDateTime &now) const
{
    // NaN fails both comparisons, so it takes the fallback as well; an ease out of range is
    // replaced, not clamped.
    const double ease = state.ease >= minEase && state.ease <= maxEase ? state.ease : fallbackEase;
    const double interval = daysRead(state.interval, failedInterval);
    const int q = qualityOf(rating);

    SchedState next = state;
    next.algorithm = QStringLiteral("sm2");
    next.reps = countRead(state.reps);
    next.lapses = countRead(state.lapses);
    if (q >= 3) {
        next.reps = countedOnceMore(next.reps);
        next.interval = next.reps == 1 ? 1.0 : next.reps == 2 ? 6.0 : interval * ease;
    } else {
        next.interval = std::max(interval * 0.2, failedInterval);
        next.lapses = countedOnceMore(next.lapses);
        next.reps = 0;
    }
    const int miss = 5 - q;
    // Good leaves the ease alone: 0.1 − 1 × (0.08 + 0.02) = 0. Easy adds 0.1, Hard takes off 0.14
    // and Again 0.54.
    next.ease = std::clamp(ease + (0.1 - miss * (0.08 + miss * 0.02)), minEase, maxEase);
    next.interval = std::min(next.interval, maxIntervalDays);
    return {next, dueAt(now, next.interval)};
}

} // namespace mnemara
