#pragma once

#include "domain/fsrs_scheduler.h"

#include <QtGlobal>

#include <array>
#include <span>
#include <vector>

namespace mnemara {

// One logged review of a card, as the replay reads it.
struct ReplayStep {
    qint64 reviewedAtMs = 0;
    int rating = 3;       // 1–4
    int elapsedDays = 0;  // whole days since the previous review, as the scheduler counts them
};

using WeightGradient = std::array<double, 19>;

// A review the model had to predict: the card was past new and at least a day had passed.
struct RecallPrediction {
    std::size_t step = 0;  // index of the review in the card's history
    double recall = 0;     // R(t, S) before the review
    WeightGradient recallGradient{};  // ∂R/∂w, filled only when asked for
    bool recalled = false;             // rating above Again
    int elapsedDays = 0;
    int reviewsBefore = 0;
    int lapsesBefore = 0;
};

// The FSRS scheduler's state machine run over one card's history from new, with the same
// formulas, branches and read ranges as FsrsScheduler::schedule, carrying forward the
// derivative of stability and difficulty by every weight. The branch each review takes is
// known on the way, so the derivatives are the chain rule through that branch; a clamped
// value has none.
class FsrsReplay {
public:
    explicit FsrsReplay(const FsrsScheduler::Weights &weights);

    // Appends the card's predictions to `out` (cleared first).
    void run(std::span<const ReplayStep> history, bool withGradient, std::vector<RecallPrediction> &out) const;

private:
    FsrsScheduler::Weights w_;
};

// The whole days the scheduler counts between two reviews: it keeps the earlier one's time
// in whole seconds.
int elapsedDaysBetween(qint64 previousMs, qint64 nextMs);

} // namespace mnemara
