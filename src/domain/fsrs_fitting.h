#pragma once

#include "domain/fsrs_replay.h"
#include "json/json.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace mnemara {

// One review from a user's log, as the fitting reads it.
struct LoggedReview {
    QString cardId;
    qint64 reviewedAtMs = 0;  // UTC
    int rating = 3;           // 1–4
    // The card was already past new when this review was made (its history began outside
    // the log). Read on a card's first logged review only: such a card is left out.
    bool foundReviewed = false;
};

// How well a set of weights predicts recall: mean binary cross-entropy, and the root mean
// square of predicted minus observed recall over groups of alike reviews (elapsed days,
// review count, lapse count), weighted by their size.
struct FitQuality {
    double logLoss = 0;
    double rmseBins = 0;
};

// How much of the model the data could support: nothing (the default weights), the initial
// stabilities w0–w3 only, or all 19 weights.
enum class FittedWeights { none, initial, all };
QString fittedWeightsName(FittedWeights fitted);

struct FsrsFit {
    FsrsScheduler::Weights weights = FsrsScheduler::defaultWeights;
    qint64 reviews = 0;      // reviews read
    qint64 predictions = 0;  // of which the model predicts recall (cards past new, a day or more later)
    FittedWeights fitted = FittedWeights::none;
    // On the held-out reviews, for weights fitted without them and for the defaults;
    // none when nothing could be held out.
    std::optional<FitQuality> quality;
    std::optional<FitQuality> defaultQuality;
};

// What a fit measured, as `mnemara-tool optimize` prints it and the server keeps it:
// "fitted", "reviews", "predictions", "log_loss", "rmse_bins", "default_log_loss",
// "default_rmse_bins" (the four null when nothing could be held out).
Json fitFiguresJson(const FsrsFit &fit);

// A user's review log arranged for fitting: each card's reviews in time order, cards whose
// history began elsewhere left out. The newest fifth of the predictions (split by time,
// never shuffled) is held out of training to measure a fit.
class FsrsHistory {
public:
    // Throws std::invalid_argument for a rating outside 1–4.
    explicit FsrsHistory(std::vector<LoggedReview> reviews);

    qint64 reviews() const { return reviews_; }
    qint64 predictions() const { return predictions_; }
    // Predictions made from this time on are held out.
    qint64 heldOutFrom() const { return heldOutFrom_; }

    // The weights' quality on the held-out reviews; none when there are none.
    std::optional<FitQuality> heldOutQuality(const FsrsScheduler::Weights &weights) const;
    // Mean cross-entropy of the training predictions, and its gradient by the weights when
    // `gradient` is given.
    double trainingLoss(const FsrsScheduler::Weights &weights, WeightGradient *gradient) const;

private:
    friend class FsrsFitter;

    struct Card {
        std::size_t begin = 0;
        std::size_t size = 0;
    };
    std::span<const ReplayStep> _steps(const Card &card) const { return {steps_.data() + card.begin, card.size}; }
    // The part of a card's history made before `until`.
    std::size_t _stepsBefore(const Card &card, qint64 until) const;

    std::vector<ReplayStep> steps_;
    std::vector<Card> cards_;
    qint64 reviews_ = 0;
    qint64 predictions_ = 0;
    qint64 heldOutFrom_ = 0;  // the time from which predictions are held out
};

// Fits the 19 weights to a history: the initial stabilities per first rating from each
// card's first review a day or more later, then every weight by Adam on the cross-entropy
// of all predictions with a small pull toward the starting weights, clamped to the model's
// ranges after each step. Deterministic: the same history gives the same weights.
// `progress` hears the share done (0–1) now and then.
FsrsFit fitFsrsWeights(const FsrsHistory &history, const std::function<void(double)> &progress = {});

} // namespace mnemara
