/*
 * Computes a card's next memory state and due time from its stored state and a rating. schedule
 * reads the stored values into a working Card, repairing or resetting what the model can't use,
 * and next picks the formulas by the card's state: new, learning or relearning, or review.
 * schedule then turns the outcome back into a storable state, deriving the interval from the due
 * time and an ease from the difficulty. The formula methods depend only on their arguments and the
 * weights, and fsrs_replay.cpp repeats them with derivatives, so a change to one needs the same
 * change in the other.
 */
#include "domain/fsrs_scheduler.h"

#include <algorithm>
#include <cmath>

namespace mnemara {

namespace {

constexpr double DECAY = -0.5;
const double FACTOR = std::pow(fsrsRequestedRetention, 1.0 / DECAY) - 1.0;
constexpr qint64 secondsPerDay = 86'400;

enum State : std::int64_t { New = 0, Learning = 1, Review = 2, Relearning = 3 };
enum Rating { Again = 1, Hard = 2, Good = 3, Easy = 4 };

QDateTime afterSeconds(const QDateTime &now, qint64 seconds) { return now.addSecs(seconds); }
// Widened before multiplying: in 32 bits the product would overflow beyond 24,855 days.
QDateTime afterDays(const QDateTime &now, int days) { return now.addSecs(qint64(days) * secondsPerDay); }

} // namespace

// The position of a weight is its meaning: the formulas index this array directly, and the first
// four entries are the starting stabilities for ratings 1–4.
const FsrsScheduler::Weights FsrsScheduler::defaultWeights{
    0.40255, 1.18385, 3.173,  15.69105, 7.1949, 0.5345, 1.4604, 0.0046, 1.54575, 0.1192,
    1.01925, 1.9395,  0.11,   0.29605,  2.2698, 0.2315, 2.9898, 0.51655, 0.6621};

// The working record of one scheduling step.
struct FsrsScheduler::Card {
    double stability = 0;
    double difficulty = 0;
    int elapsedDays = 0;
    int scheduledDays = 0;
    std::int64_t reps = 0;
    std::int64_t lapses = 0;
    std::int64_t state = New;
    std::optional<QDateTime> lastReview;
    QDateTime due;
};

FsrsScheduler::FsrsScheduler(const std::optional<std::vector<double>> &weights) : w_(defaultWeights)
{
    if (weights && weights->size() == w_.size())
        std::copy(weights->begin(), weights->end(), w_.begin());
}

double FsrsScheduler::forgettingCurve(double t, double S) const
{
    return std::pow(1.0 + FACTOR * t / S, DECAY);
}

double FsrsScheduler::initDifficulty(int G) const
{
    // Difficulty falls as the first rating rises: with default weights Again gives 7.19, Good
    // about 5.28 and Easy about 3.22.
    return std::clamp(w_[4] - std::exp(w_[5] * (G - 1)) + 1.0, 1.0, 10.0);
}

double FsrsScheduler::nextDifficulty(double D, int G) const
{
    const double deltaD = -w_[6] * (G - 3);
    const double Dprime = D + (10.0 - D) * deltaD / 9.0;
    return std::clamp(w_[7] * initDifficulty(Easy) + (1.0 - w_[7]) * Dprime, 1.0, 10.0);
}

double FsrsScheduler::initStability(int G) const
{
    // The rating is clamped to keep the index inside the first four weights, and the floor keeps
    // stability above zero, since other formulas divide by it.
    return std::max(w_[std::clamp(G, 1, 4) - 1], 0.1);
}

double FsrsScheduler::nextRecallStability(double D, double S, double R, int G) const
{
    const double hardPenalty = G == Hard ? w_[15] : 1.0;
    const double easyBonus = G == Easy ? w_[16] : 1.0;
    // Growth is larger when recall had dropped further and smaller for difficult cards. At R = 1
    // the exponential term is zero and S comes back unchanged.
    return S * (std::exp(w_[8]) * (11.0 - D) * std::pow(S, -w_[9]) * (std::exp((1.0 - R) * w_[10]) - 1.0) *
                    hardPenalty * easyBonus +
                1.0);
}

double FsrsScheduler::nextForgetStability(double D, double S, double R) const
{
    return w_[11] * std::pow(D, -w_[12]) * (std::pow(S + 1.0, w_[13]) - 1.0) * std::exp((1.0 - R) * w_[14]);
}

double FsrsScheduler::shortTermStability(double S, int G) const
{
    return S * std::exp(w_[17] * (G - 3 + w_[18]));
}

int FsrsScheduler::nextInterval(double S)
{
    // The bracket equals FACTOR, so the interval is simply S rounded: 15.69 gives 16 days. Asking
    // for another retention here alone would stretch or shorten it.
    const double days = std::round(S / FACTOR * (std::pow(fsrsRequestedRetention, 1.0 / DECAY) - 1.0));
    // std::clamp would let NaN through, and converting NaN to int is undefined.
    if (std::isnan(days))
        return 1;
    return int(std::clamp(days, 1.0, maxIntervalDays));
}

double FsrsScheduler::stabilityRead(double S)
{
    return std::clamp(S, fsrsMinStability, maxIntervalDays);
}

FsrsScheduler::Card FsrsScheduler::next(const Card &card, int G, const QDateTime &now) const
{
    Card step = card;
    step.elapsedDays = 0;
    if (card.state != New && card.lastReview) {
        // Partial days are dropped, and a last review later than now counts as zero days.
        const qint64 days = card.lastReview->msecsTo(now) / (secondsPerDay * 1000);
        step.elapsedDays = days > 0 ? int(days) : 0;
    }
    step.lastReview = now;
    step.reps = countedOnceMore(card.reps);

    // Both helpers take the card by value, so the caller's copy keeps its own due time and state.
    const auto scheduleIn = [&](Card c, int days, std::int64_t state) {
        c.scheduledDays = days;
        c.due = afterDays(now, days);
        c.state = state;
        return c;
    };
    const auto learnFor = [&](Card c, qint64 seconds, std::int64_t state) {
        c.scheduledDays = 0;
        c.due = afterSeconds(now, seconds);
        c.state = state;
        return c;
    };

    // A new card has no stability to update, so both values come from the rating alone. Easy skips
    // the minute steps and goes straight to review, after 16 days with default weights.
    if (card.state == New) {
        step.difficulty = initDifficulty(G);
        step.stability = initStability(G);
        switch (G) {
        case Again: return learnFor(step, 60, Learning);
        case Hard: return learnFor(step, 300, Learning);
        case Good: return learnFor(step, 600, Learning);
        default: return scheduleIn(step, nextInterval(step.stability), Review);
        }
    }

    const double D = card.difficulty;
    const double S = card.stability;

    if (card.state == Learning || card.state == Relearning) {
        step.difficulty = nextDifficulty(D, G);
        step.stability = shortTermStability(S, G);
        switch (G) {
        // Passing the current state back keeps a relearning card in relearning until Good or Easy.
        case Again: return learnFor(step, 300, card.state);
        case Hard: return learnFor(step, 600, card.state);
        case Good: return scheduleIn(step, nextInterval(step.stability), Review);
        default: {
            // This is the interval Good would have given, so Easy lands at least one day later.
            // With S = 0.40 and default weights both round to 1 day, and Easy becomes 2.
            const int goodInterval = nextInterval(S * std::exp(w_[17] * w_[18]));
            const int easyInterval = nextInterval(step.stability);
            return scheduleIn(step, std::max(easyInterval, goodInterval + 1), Review);
        }
        }
    }

    // Review.
    const double R = forgettingCurve(step.elapsedDays, S);
    if (G == Again) {
        Card again = step;
        again.difficulty = nextDifficulty(D, Again);
        // The cap makes a lapse lower the stability even where the forget formula would give more;
        // with default weights the result is at most about S / 1.41.
        again.stability = std::min(nextForgetStability(D, S, R), S / std::exp(w_[17] * w_[18]));
        again.lapses = countedOnceMore(card.lapses);
        return learnFor(again, 300, Relearning);
    }
    const auto recalled = [&](int rating) {
        Card c = step;
        c.difficulty = nextDifficulty(D, rating);
        c.stability = nextRecallStability(D, S, R, rating);
        return c;
    };
    // All three outcomes are needed whatever the rating, because each interval is bounded by its
    // neighbours.
    const Card hard = recalled(Hard), good = recalled(Good), easy = recalled(Easy);
    int hardInterval = nextInterval(hard.stability);
    int goodInterval = nextInterval(good.stability);
    // Order matters: Hard is first brought down to Good, then Good and Easy are pushed at least a
    // day past the one before. Raw intervals of 12, 9 and 9 days become 9, 10 and 11.
    hardInterval = std::min(hardInterval, goodInterval);
    goodInterval = std::max(goodInterval, hardInterval + 1);
    const int easyInterval = std::max(nextInterval(easy.stability), goodInterval + 1);
    switch (G) {
    case Hard: return scheduleIn(hard, hardInterval, Review);
    case Good: return scheduleIn(good, goodInterval, Review);
    default: return scheduleIn(easy, easyInterval, Review);
    }
}

ScheduleResult FsrsScheduler::schedule(const SchedState &state, int rating, const QDateTime &nowAnyZone) const
{
    const QDateTime now = nowAnyZone.toUTC();
    std::int64_t cardState = state.fsrsState.value_or(New);
    if (cardState < New || cardState > Relearning)
        cardState = New;
    const std::int64_t lastReview = state.lastReview.value_or(0);
    // A recorded last review outweighs a state of New. The usability check below can still send
    // the card back to New.
    if (lastReview > 0 && cardState == New)
        cardState = Review;

    Card card;
    // A card past new without a usable stability and difficulty (data this scheduler did not
    // write) has no defined retrievability; it starts over as a new card. Usable ones are read
    // within the model's ranges.
    const double stability = state.stability.value_or(0.0);
    // NaN stands for a missing difficulty so that the isfinite test rejects it; a missing
    // stability fails the > 0 test as zero.
    const double difficulty = state.difficulty.value_or(std::nan(""));
    if (!(stability > 0 && std::isfinite(stability) && std::isfinite(difficulty)))
        cardState = New;
    if (cardState != New) {
        card.stability = stabilityRead(stability);
        card.difficulty = std::clamp(difficulty, 1.0, 10.0);
    }
    card.scheduledDays = int(std::round(daysRead(state.interval, 0.0)));
    card.reps = countRead(state.reps);
    card.lapses = countRead(state.lapses);
    card.state = cardState;
    // Without a last review time the elapsed days stay 0, which a review card reads as full
    // recall.
    if (lastReview >= 1)
        card.lastReview = QDateTime::fromSecsSinceEpoch(lastReview, Qt::UTC);
    card.due = now;

    const Card outcome = next(card, rating, now);

    double interval = _daysBetween(now, outcome.due);
    if (std::isnan(interval) || interval < 0)
        interval = 0;
    interval = std::min(interval, maxIntervalDays);
    double ease = 2.5;
    // Maps difficulty 1–10 linearly onto ease 3.0–1.3: difficulty 5.5 gives 2.15.
    if (outcome.difficulty > 0 || std::isnan(outcome.difficulty))
        ease = 3.0 - (outcome.difficulty - 1.0) / 9.0 * 1.7;
    ease = std::max(std::min(ease, 3.0), 1.3);

    SchedState result;
    result.algorithm = QStringLiteral("fsrs");
    result.interval = interval;
    result.ease = ease;
    result.reps = outcome.reps;
    result.lapses = outcome.lapses;
    result.stability = outcome.stability;
    result.difficulty = outcome.difficulty;
    // next sets lastReview on each path, so it holds a value here. Milliseconds are dropped, which
    // elapsedDaysBetween reproduces for the replay.
    result.lastReview = outcome.lastReview->toMSecsSinceEpoch() / 1000;
    result.fsrsState = outcome.state;
    return {result, outcome.due};
}

} // namespace mnemara
