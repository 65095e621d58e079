/*
 * Fits the 19 FSRS weights to a review log and measures how well they predict recall. FsrsHistory
 * groups the log into time-ordered steps per card and picks the time from which predictions are
 * held out. FsrsFitter trains on the steps before a given time: first the four initial stabilities
 * by a line search, then, given enough predictions, all weights by gradient descent.
 * fitFsrsWeights runs this twice, once without the held-out reviews to measure quality and once on
 * everything for the weights it returns.
 */
#include "domain/fsrs_fitting.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numbers>
#include <numeric>
#include <random>
#include <stdexcept>

namespace mnemara {

namespace {

using Weights = FsrsScheduler::Weights;

// Fewer predictions than these fit nothing, or the initial stabilities only.
constexpr qint64 predictionsForInitial = 32;
constexpr qint64 predictionsForAll = 400;
// Only the newest reviews of a card weigh in training: a card reviewed thousands of times
// would otherwise speak for many cards.
constexpr std::size_t trainedReviewsPerCard = 256;

constexpr int epochs = 5;
constexpr double learningRate = 0.04;
constexpr std::size_t predictionsPerBatch = 512;
constexpr std::uint64_t shuffleSeed = 20'240'501;
// The pull toward the starting weights weighs as much as this many predictions, so it
// matters for a short history and fades for a long one.
constexpr double pullPredictions = 64.0;

struct Range {
    double low, high;
};
// The published FSRS-5 ranges.
constexpr std::array<Range, 19> weightRanges{{{0.001, 100}, {0.001, 100}, {0.001, 100}, {0.001, 100}, {1, 10},
                                              {0.001, 4},   {0.001, 4},   {0.001, 0.75}, {0, 4.5},      {0, 0.8},
                                              {0.001, 3.5}, {0.001, 5},   {0.001, 0.25}, {0.001, 0.9},  {0, 4},
                                              {0, 1},       {1, 6},       {0, 2},        {0, 2}}};

// Keeps the logarithms finite: one prediction costs at most about 16.1, even when a recall of 0 or
// 1 proves wrong.
constexpr double smallestRecall = 1e-7;

double crossEntropy(double recall, bool recalled)
{
    const double p = std::clamp(recall, smallestRecall, 1.0 - smallestRecall);
    return recalled ? -std::log(p) : -std::log(1.0 - p);
}

// ∂(cross-entropy)/∂recall; none where the recall was clamped.
double crossEntropySlope(double recall, bool recalled)
{
    if (recall < smallestRecall || recall > 1.0 - smallestRecall)
        return 0.0;
    return recalled ? -1.0 / recall : 1.0 / (1.0 - recall);
}

// Fisher–Yates with the generator's raw numbers: the same order on every platform, unlike
// std::shuffle.
template <typename T>
void shuffleWith(std::vector<T> &items, std::mt19937_64 &random)
{
    for (std::size_t i = items.size(); i > 1; --i)
        std::swap(items[i - 1], items[std::size_t(random() % i)]);
}

// The order of the two loops matters: the first four ranges are equal, so raising a weight to its
// predecessor cannot push it out of range again. Initial stabilities 2, 1, 3, 5 become 2, 2, 3, 5.
void clampToRanges(Weights &w)
{
    for (std::size_t i = 0; i < w.size(); ++i)
        w[i] = std::clamp(w[i], weightRanges[i].low, weightRanges[i].high);
    // Easier first answers start with longer memories.
    for (std::size_t i = 1; i < 4; ++i)
        w[i] = std::max(w[i], w[i - 1]);
}

// Groups of alike predictions for the binned error: elapsed days, review count and lapse
// count each on a doubling scale.
int doublingBin(int count)
{
    // 0 gives 0, 1 gives 1, 2 and 3 give 2, 4 to 7 give 3. The largest int gives 31.
    return count <= 0 ? 0 : 1 + int(std::floor(std::log2(double(count))));
}

class QualityTally {
public:
    void add(const RecallPrediction &p)
    {
        loss_ += crossEntropy(p.recall, p.recalled);
        ++count_;
        // Each bin number is below 64, so the three pack into one key without collisions. With 5
        // elapsed days, 3 reviews and no lapse, the key is (3 * 64 + 2) * 64 + 0 = 12416.
        const int key = (doublingBin(p.elapsedDays) * 64 + doublingBin(p.reviewsBefore)) * 64 + doublingBin(p.lapsesBefore);
        Bin &bin = bins_[key];
        ++bin.count;
        bin.predicted += p.recall;
        bin.observed += p.recalled ? 1.0 : 0.0;
    }

    std::optional<FitQuality> quality() const
    {
        if (count_ == 0)
            return std::nullopt;
        double squares = 0;
        for (const auto &[key, bin] : bins_) {
            // The gap between mean predicted and mean observed recall, weighted below by the bin's
            // size. Four predictions summing to 3.6 with 3 recalled give a gap of 0.15 and add
            // 0.09.
            const double gap = (bin.predicted - bin.observed) / double(bin.count);
            squares += gap * gap * double(bin.count);
        }
        return FitQuality{loss_ / double(count_), std::sqrt(squares / double(count_))};
    }

private:
    struct Bin {
        qint64 count = 0;
        double predicted = 0;
        double observed = 0;
    };
    std::map<int, Bin> bins_;
    double loss_ = 0;
    qint64 count_ = 0;
};

// Golden-section search for the smallest value of a function with one minimum in [low, high].
template <typename F>
double minimumOf(F f, double low, double high)
{
    const double ratio = (std::sqrt(5.0) - 1.0) / 2.0;
    double a = low, b = high;
    double c = b - ratio * (b - a), d = a + ratio * (b - a);
    double fc = f(c), fd = f(d);
    for (int i = 0; i < 60; ++i) {
        if (fc < fd) {
            b = d;
            d = c;
            fd = fc;
            c = b - ratio * (b - a);
            fc = f(c);
        } else {
            a = c;
            c = d;
            fc = fd;
            d = a + ratio * (b - a);
            fd = f(d);
        }
    }
    return (a + b) / 2.0;
}

} // namespace

QString fittedWeightsName(FittedWeights fitted)
{
    switch (fitted) {
    case FittedWeights::none: return QStringLiteral("none");
    case FittedWeights::initial: return QStringLiteral("initial");
    case FittedWeights::all: break;
    }
    return QStringLiteral("all");
}

Json fitFiguresJson(const FsrsFit &fit)
{
    // A missing quality becomes null, so the keys are present even when nothing could be measured.
    const auto measured = [](const std::optional<FitQuality> &quality, double FitQuality::*figure) {
        return quality ? Json((*quality).*figure) : Json(nullptr);
    };
    Json json = Json::object();
    json["fitted"] = toStd(fittedWeightsName(fit.fitted));
    json["reviews"] = fit.reviews;
    json["predictions"] = fit.predictions;
    json["log_loss"] = measured(fit.quality, &FitQuality::logLoss);
    json["rmse_bins"] = measured(fit.quality, &FitQuality::rmseBins);
    json["default_log_loss"] = measured(fit.defaultQuality, &FitQuality::logLoss);
    json["default_rmse_bins"] = measured(fit.defaultQuality, &FitQuality::rmseBins);
    return json;
}

// Sorts an index instead of the reviews, then walks it one card at a time. The input may come in
// any order.
FsrsHistory::FsrsHistory(std::vector<LoggedReview> reviews)
{
    reviews_ = qint64(reviews.size());
    QHash<QString, std::size_t> cardOf;
    std::vector<std::size_t> card(reviews.size());
    for (std::size_t i = 0; i < reviews.size(); ++i) {
        // fitInitialStabilities uses the first rating minus 1 as an index into four lists, so
        // other values must not get through.
        if (reviews[i].rating < 1 || reviews[i].rating > 4)
            throw std::invalid_argument("a rating must be 1 to 4");
        auto known = cardOf.constFind(reviews[i].cardId);
        if (known == cardOf.cend())
            known = cardOf.insert(reviews[i].cardId, std::size_t(cardOf.size()));
        card[i] = *known;
    }
    std::vector<std::size_t> order(reviews.size());
    std::iota(order.begin(), order.end(), 0);
    // Stable, so reviews of one card with the same time keep their input order.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return card[a] != card[b] ? card[a] < card[b] : reviews[a].reviewedAtMs < reviews[b].reviewedAtMs;
    });

    steps_.reserve(reviews.size());
    std::vector<qint64> predictionTimes;
    for (std::size_t i = 0; i < order.size();) {
        std::size_t end = i;
        while (end < order.size() && card[order[end]] == card[order[i]])
            ++end;
        // A card whose earliest logged review is marked foundReviewed is left out whole. Its
        // reviews still count in `reviews_` but yield no steps or predictions.
        if (!reviews[order[i]].foundReviewed) {
            Card range{steps_.size(), end - i};
            for (std::size_t k = i; k < end; ++k) {
                const LoggedReview &review = reviews[order[k]];
                const int days = k == i ? 0 : elapsedDaysBetween(reviews[order[k - 1]].reviewedAtMs, review.reviewedAtMs);
                steps_.push_back({review.reviewedAtMs, review.rating, days});
                // Only a review at least a day after the previous one counts as a prediction; a
                // card's first review never does.
                if (k > i && days >= 1)
                    predictionTimes.push_back(review.reviewedAtMs);
            }
            cards_.push_back(range);
        }
        i = end;
    }
    predictions_ = qint64(predictionTimes.size());
    // Without predictions the limit stays at the maximum, so practically everything is training
    // data and nothing is held out.
    heldOutFrom_ = std::numeric_limits<qint64>::max();
    if (!predictionTimes.empty()) {
        // With 10 predictions the split is index 8, so the ninth earliest time starts the held-out
        // part and, if the times differ, the last two are held out.
        const auto split = predictionTimes.begin() + std::ptrdiff_t(predictionTimes.size() * 4 / 5);
        std::nth_element(predictionTimes.begin(), split, predictionTimes.end());
        heldOutFrom_ = *split;
    }
}

std::size_t FsrsHistory::_stepsBefore(const Card &card, qint64 until) const
{
    const auto steps = _steps(card);
    // The binary search relies on the steps being in time order. A step exactly at `until` is not
    // included, which matches the >= in heldOutQuality: no review is both trained on and held out.
    return std::size_t(std::partition_point(steps.begin(), steps.end(),
                                            [&](const ReplayStep &s) { return s.reviewedAtMs < until; }) -
                       steps.begin());
}

std::optional<FitQuality> FsrsHistory::heldOutQuality(const Weights &weights) const
{
    const FsrsReplay replay(weights);
    QualityTally tally;
    std::vector<RecallPrediction> predictions;
    for (const Card &card : cards_) {
        const auto steps = _steps(card);
        // back() is valid because the constructor stores a card only with at least one step.
        if (steps.back().reviewedAtMs < heldOutFrom_)
            continue;
        // The whole card is replayed, since the memory state at a held-out review depends on the
        // reviews before it; only the held-out predictions are tallied.
        replay.run(steps, false, predictions);
        for (const RecallPrediction &p : predictions)
            if (steps[p.step].reviewedAtMs >= heldOutFrom_)
                tally.add(p);
    }
    return tally.quality();
}

// The fitting itself, over the reviews made before a time.
class FsrsFitter {
public:
    FsrsFitter(const FsrsHistory &history, qint64 until)
    {
        for (const FsrsHistory::Card &card : history.cards_) {
            const std::size_t size = history._stepsBefore(card, until);
            // A single step has nothing before it to be predicted from.
            if (size < 2)
                continue;
            const auto steps = history._steps(card).first(size);
            std::size_t predictions = 0;
            // This count sizes the batches and drives the learning rate in fitAll, so it leaves
            // out the steps before the first trained one, as loss does.
            for (std::size_t i = _firstTrained(size); i < size; ++i)
                predictions += i > 0 && steps[i].elapsedDays >= 1;
            training_.push_back({steps, predictions});
            predictions_ += predictions;
        }
    }

    qint64 predictions() const { return qint64(predictions_); }

    // Mean cross-entropy of the cards' trained predictions, adding its gradient when asked.
    template <typename Cards>
    double loss(const Weights &w, const Cards &cards, WeightGradient *gradient) const
    {
        const FsrsReplay replay(w);
        std::vector<RecallPrediction> predictions;
        double sum = 0;
        std::size_t count = 0;
        WeightGradient total{};
        for (const auto &card : cards) {
            // The card is replayed from its first step even when only its newest reviews are
            // trained, because the earlier ones set the memory state.
            replay.run(card.steps, gradient != nullptr, predictions);
            const std::size_t first = _firstTrained(card.steps.size());
            for (const RecallPrediction &p : predictions) {
                if (p.step < first)
                    continue;
                sum += crossEntropy(p.recall, p.recalled);
                ++count;
                if (gradient) {
                    // The chain rule: the slope of the loss by recall times the slope of recall by
                    // each weight.
                    const double slope = crossEntropySlope(p.recall, p.recalled);
                    for (std::size_t i = 0; i < total.size(); ++i)
                        total[i] += slope * p.recallGradient[i];
                }
            }
        }
        // The gradient stays as the caller passed it here, while below it is overwritten, so
        // callers should pass a zeroed one.
        if (count == 0)
            return 0;
        if (gradient)
            for (std::size_t i = 0; i < total.size(); ++i)
                (*gradient)[i] = total[i] / double(count);
        return sum / double(count);
    }

    double trainingLoss(const Weights &w, WeightGradient *gradient) const { return loss(w, training_, gradient); }

    // The initial stabilities: for each first rating, the stability that best predicts each
    // card's first review a day or more later, counting the same-day learning steps between
    // by the short-term rule of the current weights. A rating without such reviews keeps its
    // weight.
    void fitInitialStabilities(Weights &w) const
    {
        struct Point {
            double scale;  // stability at that review = S0 × scale
            int elapsedDays;
            bool recalled;
        };
        std::array<std::vector<Point>, 4> points;
        for (const auto &card : training_) {
            const int first = card.steps[0].rating;
            double scale = 1.0;
            // A first rating of 4 skips the learning steps, so later same-day reviews do not scale
            // its stability.
            bool learning = first != 4;
            for (std::size_t i = 1; i < card.steps.size(); ++i) {
                const ReplayStep &step = card.steps[i];
                // Each card gives at most one point, from its first review a day or more after the
                // one before.
                if (step.elapsedDays >= 1) {
                    points[std::size_t(first - 1)].push_back({scale, step.elapsedDays, step.rating > 1});
                    break;
                }
                if (learning) {
                    // Same-day factors multiply up. With w[17] = 0.5 and w[18] = 0.6, a rating of
                    // 3 multiplies by exp(0.3), about 1.35. Ratings 1 and 2 keep the card
                    // learning; after a 3 or 4, further same-day ratings above 1 leave the scale
                    // alone.
                    scale *= std::exp(w[17] * (step.rating - 3 + w[18]));
                    learning = step.rating <= 2;
                } else if (step.rating == 1) {
                    break;  // a lapse on the first day: its stability no longer scales S0
                }
            }
        }
        const FsrsScheduler model;
        for (std::size_t g = 0; g < 4; ++g) {
            if (points[g].empty())
                continue;
            // The search runs over the logarithm of the stability, so the pull measures ratios:
            // twice the starting value costs about 0.48. The floor of 0.1 matches the lower end of
            // the search.
            const double start = std::log(std::max(w[g], 0.1));
            const auto cost = [&](double logS0) {
                const double s0 = std::exp(logS0);
                double sum = (logS0 - start) * (logS0 - start);  // a light pull where points are few
                for (const Point &p : points[g]) {
                    const double S = FsrsScheduler::stabilityRead(s0 * p.scale);
                    sum += crossEntropy(model.forgettingCurve(p.elapsedDays, S), p.recalled);
                }
                return sum;
            };
            w[g] = std::exp(minimumOf(cost, std::log(0.1), std::log(weightRanges[g].high)));
        }
        // The four ratings were fitted independently, so their order has to be restored. This can
        // also raise a weight that had no points of its own.
        clampToRanges(w);
    }

    // Adam on batches of whole cards, the learning rate falling to 0 on a cosine.
    void fitAll(Weights &w, const std::function<void(double)> &progress) const
    {
        // Also keeps the division by `predictions_` below from dividing by zero.
        if (predictions_ == 0)
            return;
        const Weights start = w;
        WeightGradient scale{};
        // The unit in which the pull measures a weight's distance from its start. The tenth of the
        // range keeps it above 0 for a weight that starts at 0: with a range of 0 to 1 it is then
        // 0.1.
        for (std::size_t i = 0; i < scale.size(); ++i)
            scale[i] = std::max(std::abs(start[i]), (weightRanges[i].high - weightRanges[i].low) / 10.0);
        // 640 predictions give 0.1 and 6400 give 0.01.
        const double pull = pullPredictions / double(predictions_);

        std::vector<std::size_t> order(training_.size());
        std::iota(order.begin(), order.end(), 0);
        std::mt19937_64 random(shuffleSeed);
        // The learning rate and the progress follow the share of predictions seen: batches
        // of whole cards vary in size.
        const double total = double(epochs) * double(predictions_);
        double seen = 0;
        WeightGradient m{}, v{};
        double beta1Power = 1, beta2Power = 1;
        std::vector<TrainingCard> batch;
        for (int epoch = 0; epoch < epochs; ++epoch) {
            shuffleWith(order, random);
            std::size_t inBatch = 0;
            for (std::size_t k = 0; k < order.size(); ++k) {
                batch.push_back(training_[order[k]]);
                inBatch += batch.back().predictions;
                // A batch closes once it holds 512 predictions or the cards run out, so it may run
                // over by part of a card and the last one of an epoch may be small.
                if (inBatch < predictionsPerBatch && k + 1 < order.size())
                    continue;
                WeightGradient g{};
                loss(w, batch, &g);
                batch.clear();
                // Taken before `seen` advances, so the first batch runs at the full 0.04; halfway
                // the rate is 0.02, and it nears 0 at the end.
                const double rate = learningRate * 0.5 * (1.0 + std::cos(std::numbers::pi * seen / total));
                seen += double(inBatch);
                inBatch = 0;
                // The powers undo the bias of averages that start at 0. On the first step m is 0.1
                // times the gradient and is divided by 1 - 0.9, which gives the gradient back.
                beta1Power *= 0.9;
                beta2Power *= 0.999;
                for (std::size_t i = 0; i < w.size(); ++i) {
                    // The added term is the derivative of pull * ((w - start) / scale)², so it
                    // vanishes at the starting weights.
                    double gi = g[i] + pull * 2.0 * (w[i] - start[i]) / (scale[i] * scale[i]);
                    if (!std::isfinite(gi))
                        gi = 0;  // a step the model cannot take says nothing about the others
                    m[i] = 0.9 * m[i] + 0.1 * gi;
                    v[i] = 0.999 * v[i] + 0.001 * gi * gi;
                    w[i] -= rate * (m[i] / (1.0 - beta1Power)) / (std::sqrt(v[i] / (1.0 - beta2Power)) + 1e-8);
                }
                // Applied after each step, so the next replay runs with weights inside their
                // ranges.
                clampToRanges(w);
                if (progress)
                    progress(std::min(1.0, seen / total));
            }
        }
    }

private:
    struct TrainingCard {
        std::span<const ReplayStep> steps;
        std::size_t predictions = 0;
    };

    static std::size_t _firstTrained(std::size_t size)
    {
        // 1000 reviews start training at index 744; up to 256 are all trained.
        return size > trainedReviewsPerCard ? size - trainedReviewsPerCard : 0;
    }

    std::vector<TrainingCard> training_;
    std::size_t predictions_ = 0;
};

double FsrsHistory::trainingLoss(const Weights &weights, WeightGradient *gradient) const
{
    // Covers only the steps before the held-out time, the same data as the first fit in
    // fitFsrsWeights.
    return FsrsFitter(*this, heldOutFrom_).trainingLoss(weights, gradient);
}

FsrsFit fitFsrsWeights(const FsrsHistory &history, const std::function<void(double)> &progress)
{
    FsrsFit fit;
    fit.reviews = history.reviews();
    fit.predictions = history.predictions();
    // 31 predictions fit nothing, 32 to 399 the initial stabilities, 400 and more all weights.
    fit.fitted = fit.predictions < predictionsForInitial ? FittedWeights::none
                 : fit.predictions < predictionsForAll   ? FittedWeights::initial
                                                         : FittedWeights::all;
    // Both fits start from the default weights, so the second takes nothing from the first. Each
    // reports half of the progress, starting at `progressFrom`.
    const auto fitBefore = [&](qint64 until, double progressFrom) {
        Weights w = FsrsScheduler::defaultWeights;
        if (fit.fitted == FittedWeights::none)
            return w;
        const FsrsFitter fitter(history, until);
        fitter.fitInitialStabilities(w);
        if (fit.fitted == FittedWeights::all)
            fitter.fitAll(w, [&](double done) {
                if (progress)
                    progress(progressFrom + done / 2.0);
            });
        return w;
    };
    // Measured with weights that never saw the held-out reviews; kept fitted to everything.
    fit.quality = history.heldOutQuality(fitBefore(history.heldOutFrom(), 0.0));
    // Measured on the same held-out reviews as the fitted weights, so the two figures can be
    // compared.
    fit.defaultQuality = history.heldOutQuality(FsrsScheduler::defaultWeights);
    fit.weights = fitBefore(std::numeric_limits<qint64>::max(), 0.5);
    // One weight that is NaN or infinite rejects the whole set, and `fitted` is set to match the
    // defaults returned.
    if (!std::all_of(fit.weights.begin(), fit.weights.end(), [](double w) { return std::isfinite(w); })) {
        fit.weights = FsrsScheduler::defaultWeights;
        fit.fitted = FittedWeights::none;
    }
    // Only fitAll reports progress on the way, so for shorter histories this is the one call.
    if (progress)
        progress(1.0);
    return fit;
}

} // namespace mnemara
