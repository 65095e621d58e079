#pragma once

#include "domain/scheduler.h"

#include <array>

namespace mnemara {

// The share of reviews FSRS schedules to be recalled: intervals end where recall falls to it.
inline constexpr double fsrsRequestedRetention = 0.9;

// The smallest stability a stored state is read with, in days; the largest is the longest interval.
inline constexpr double fsrsMinStability = 0.01;

// FSRS with 19 weights: a stability S (days until recall falls to 90%) and a difficulty D
// (1–10) per card, short learning steps in minutes, then intervals of S rounded to days.
class FsrsScheduler final : public Scheduler {
public:
    using Weights = std::array<double, 19>;
    static const Weights defaultWeights;

    // Weights that are absent or not 19 long give the defaults.
    explicit FsrsScheduler(const std::optional<std::vector<double>> &weights = std::nullopt);

    const Weights &weights() const { return w_; }
    ScheduleResult schedule(const SchedState &state, int rating, const QDateTime &now) const override;

    // The model's formulas, G being the rating, t elapsed days.
    double forgettingCurve(double t, double S) const;             // R(t, S)
    double initDifficulty(int G) const;                           // D0(G)
    double nextDifficulty(double D, int G) const;                 // D′
    double initStability(int G) const;                            // S0(G)
    double nextRecallStability(double D, double S, double R, int G) const;
    double nextForgetStability(double D, double S, double R) const;
    double shortTermStability(double S, int G) const;
    static int nextInterval(double S);                            // I(S), whole days
    static double stabilityRead(double S);                        // S within its range

private:
    struct Card;
    Card next(const Card &card, int G, const QDateTime &now) const;

    Weights w_;
};

} // namespace mnemara
