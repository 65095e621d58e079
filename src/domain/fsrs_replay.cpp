/*
 * Carries a card's memory state and its derivatives forward together: each model quantity is a
 * value paired with 19 partial derivatives, and each formula combines the pairs by the chain rule.
 * FsrsReplay::run seeds difficulty and stability from the first rating, then for each later review
 * computes recall, records a prediction if a day has passed, and moves both on. The formulas and
 * branches must stay equal to those in fsrs_scheduler.cpp, or the predictions would describe
 * another model than the one that schedules.
 */
#include "domain/fsrs_replay.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace mnemara {

namespace {

constexpr double DECAY = -0.5;
// Chosen so that recall equals the requested retention at t = S: 0.9^(-2) − 1 ≈ 0.2346, and (1 +
// 0.2346)^(-0.5) = 0.9.
const double FACTOR = std::pow(fsrsRequestedRetention, 1.0 / DECAY) - 1.0;
constexpr qint64 msPerDay = 86'400'000;

enum State { Learning = 1, Review = 2, Relearning = 3 };
enum Rating { Again = 1, Hard = 2, Easy = 4 };

qint64 floorDiv(qint64 a, qint64 b)
{
    // C++ division truncates toward zero, so a negative quotient with a remainder needs one less:
    // floorDiv(-1, 1000) is -1, not 0.
    const qint64 q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// A quantity of the model and its derivative by each weight.
struct Value {
    double v = 0;
    WeightGradient d{};
};

// The scheduler's formulas (see FsrsScheduler) with their derivatives; `e(i)` below is the
// unit derivative of weight i.
class Model {
public:
    Model(const FsrsScheduler::Weights &w, bool gradient) : w(w), gradient(gradient)
    {
        // Cached because nextDifficulty pulls toward it on each review; it depends on the weights
        // alone.
        easyDifficulty = initDifficulty(Easy);
    }

    Value initDifficulty(int G) const
    {
        Value D;
        const double e = std::exp(w[5] * (G - 1));
        D.v = w[4] - e + 1.0;
        // A clamped value no longer moves with the weights, so it leaves with its derivatives
        // still zero.
        if (D.v < 1.0 || D.v > 10.0) {
            D.v = std::clamp(D.v, 1.0, 10.0);
            return D;
        }
        if (gradient) {
            D.d[4] = 1.0;
            D.d[5] = -(G - 1) * e;
        }
        return D;
    }

    Value initStability(int G) const
    {
        Value S;
        const double w0 = w[std::size_t(G - 1)];
        S.v = std::max(w0, 0.1);
        if (gradient && w0 > 0.1)
            S.d[std::size_t(G - 1)] = 1.0;
        return S;
    }

    Value nextDifficulty(const Value &D, int G) const
    {
        // Good leaves ΔD at zero, lower ratings raise difficulty, and the (10 − D)/9 factor
        // shrinks the step near 10. With default weights, D = 5 and Again: ΔD ≈ 2.92, moved ≈
        // 6.62, and the slight pull toward the Easy difficulty gives about 6.61.
        const double deltaD = -w[6] * (G - 3);
        const double moved = D.v + (10.0 - D.v) * deltaD / 9.0;
        Value next;
        next.v = w[7] * easyDifficulty.v + (1.0 - w[7]) * moved;
        if (next.v < 1.0 || next.v > 10.0) {
            next.v = std::clamp(next.v, 1.0, 10.0);
            return next;
        }
        if (gradient) {
            // moved′ = (1 − ΔD/9)·D′ + (10 − D)/9·(−(G − 3))·e6
            WeightGradient dMoved{};
            add(dMoved, 1.0 - deltaD / 9.0, D.d);
            dMoved[6] += (10.0 - D.v) / 9.0 * -(G - 3);
            add(next.d, w[7], easyDifficulty.d);
            add(next.d, 1.0 - w[7], dMoved);
            // w7 weighs both sides of the blend, so its own derivative is their difference.
            next.d[7] += easyDifficulty.v - moved;
        }
        return next;
    }

    // R(t, S); t in whole days.
    Value recall(int t, const Value &S) const
    {
        Value R;
        const double base = 1.0 + FACTOR * t / S.v;
        R.v = std::pow(base, DECAY);
        // At t = 0 recall is 1 whatever the stability, so the derivative stays zero.
        if (gradient && t > 0)
            add(R.d, -DECAY * FACTOR * t / (S.v * S.v) * std::pow(base, DECAY - 1.0), S.d);
        return R;
    }

    Value recallStability(const Value &D, const Value &S, const Value &R, int G) const
    {
        const double E = std::exp(w[8]);
        const double K = 11.0 - D.v;
        const double P = std::pow(S.v, -w[9]);
        const double grown = std::exp((1.0 - R.v) * w[10]);
        const double Q = grown - 1.0;
        const double H = (G == Hard ? w[15] : 1.0) * (G == Easy ? w[16] : 1.0);
        const double A = E * K * P * Q * H;
        Value next;
        next.v = S.v * (A + 1.0);
        if (gradient) {
            // Product rule over A = E·K·P·Q·H: each term replaces one factor by its derivative and
            // keeps the other four. E is e^w8, so its term is A itself; K is 11 − D, hence the
            // minus sign.
            WeightGradient dA{};
            dA[8] += A;
            add(dA, -E * P * Q * H, D.d);
            // P′ = P·(−w9/S·S′ − ln S·e9)
            add(dA, E * K * Q * H * P * -w[9] / S.v, S.d);
            dA[9] += E * K * Q * H * P * -std::log(S.v);
            // Q′ = e^((1−R)w10)·((1 − R)·e10 − w10·R′)
            dA[10] += E * K * P * H * grown * (1.0 - R.v);
            add(dA, E * K * P * H * grown * -w[10], R.d);
            // On Hard, H is w15 itself, so its derivative is A with H left out; Easy does the same
            // with w16.
            if (G == Hard)
                dA[15] += E * K * P * Q;
            if (G == Easy)
                dA[16] += E * K * P * Q;
            add(next.d, A + 1.0, S.d);
            add(next.d, S.v, dA);
        }
        return next;
    }

    // After Again in review: the smaller of the forget stability and S / e^(w17·w18).
    Value lapseStability(const Value &D, const Value &S, const Value &R) const
    {
        const double B = std::pow(D.v, -w[12]);
        const double grown = std::pow(S.v + 1.0, w[13]);
        const double C = grown - 1.0;
        const double Ef = std::exp((1.0 - R.v) * w[14]);
        const double forget = w[11] * B * C * Ef;
        const double shrink = std::exp(-w[17] * w[18]);
        const double cap = S.v * shrink;
        Value next;
        // Only the smaller side passes on derivatives. The cap keeps a lapse from leaving
        // stability too high: with default weights shrink is about 0.71, so S = 10 ends at 7.1 or
        // less.
        if (forget <= cap) {
            next.v = forget;
            if (gradient) {
                next.d[11] += B * C * Ef;
                // B′ = B·(−w12/D·D′ − ln D·e12)
                add(next.d, w[11] * C * Ef * B * -w[12] / D.v, D.d);
                next.d[12] += w[11] * C * Ef * B * -std::log(D.v);
                // C′ = w13·(S+1)^(w13−1)·S′ + ln(S+1)·(S+1)^w13·e13
                add(next.d, w[11] * B * Ef * w[13] * grown / (S.v + 1.0), S.d);
                next.d[13] += w[11] * B * Ef * std::log(S.v + 1.0) * grown;
                // Ef′ = Ef·((1 − R)·e14 − w14·R′)
                next.d[14] += w[11] * B * C * Ef * (1.0 - R.v);
                add(next.d, w[11] * B * C * Ef * -w[14], R.d);
            }
        } else {
            next.v = cap;
            if (gradient) {
                add(next.d, shrink, S.d);
                next.d[17] += -cap * w[18];
                next.d[18] += -cap * w[17];
            }
        }
        return next;
    }

    Value shortTermStability(const Value &S, int G) const
    {
        // With default weights Good multiplies S by about 1.41 and Again by about 0.50.
        const double f = std::exp(w[17] * (G - 3 + w[18]));
        Value next;
        next.v = S.v * f;
        if (gradient) {
            add(next.d, f, S.d);
            next.d[17] += next.v * (G - 3 + w[18]);
            next.d[18] += next.v * w[17];
        }
        return next;
    }

    // A stored stability is read within its range (FsrsScheduler::stabilityRead).
    static void readStability(Value &S)
    {
        if (S.v < fsrsMinStability || S.v > maxIntervalDays) {
            S.v = std::clamp(S.v, fsrsMinStability, maxIntervalDays);
            // S arrives with derivatives from earlier reviews; once clamped it is a constant, and
            // keeping them would give a false gradient.
            S.d.fill(0.0);
        }
    }

private:
    void add(WeightGradient &out, double a, const WeightGradient &x) const
    {
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] += a * x[i];
    }

    // Held by reference, so the weights must outlive the model.
    const FsrsScheduler::Weights &w;
    const bool gradient;
    Value easyDifficulty;
};

} // namespace

int elapsedDaysBetween(qint64 previousMs, qint64 nextMs)
{
    // Cutting the earlier time to its second can complete a day: from 1,500 ms to 86,401,200 ms is
    // 300 ms short of one, but counted from 1,000 ms it is a full day. A review dated before the
    // previous one gives 0.
    const qint64 previousSecond = floorDiv(previousMs, 1000) * 1000;
    const qint64 days = floorDiv(nextMs - previousSecond, msPerDay);
    return int(std::clamp<qint64>(days, 0, std::numeric_limits<int>::max()));
}

FsrsReplay::FsrsReplay(const FsrsScheduler::Weights &weights) : w_(weights) {}

void FsrsReplay::run(std::span<const ReplayStep> history, bool withGradient, std::vector<RecallPrediction> &out) const
{
    out.clear();
    if (history.empty())
        return;
    const Model model(w_, withGradient);
    // Ratings outside 1–4 are the caller's mistake; read them as the nearest.
    const auto rating = [&](std::size_t i) { return std::clamp(history[i].rating, 1, 4); };
    int G = rating(0);
    Value D = model.initDifficulty(G);
    Value S = model.initStability(G);
    // The first review only seeds the state and is not predicted. An Easy start skips the learning
    // steps, as in FsrsScheduler::next.
    int state = G == Easy ? Review : Learning;
    int lapses = 0;

    for (std::size_t i = 1; i < history.size(); ++i) {
        G = rating(i);
        const int t = history[i].elapsedDays;
        Model::readStability(S);
        const Value R = model.recall(t, S);
        // Same-day reviews give no prediction but still update the state below. For a recalled
        // card in review, R = 1 then makes the growth zero and leaves S as it was.
        if (t >= 1) {
            RecallPrediction &p = out.emplace_back();
            p.step = i;
            p.recall = R.v;
            if (withGradient)
                p.recallGradient = R.d;
            p.recalled = G > Again;
            p.elapsedDays = t;
            p.reviewsBefore = int(i);
            // Read before this review can add its own lapse below.
            p.lapsesBefore = lapses;
        }
        // Kept aside because the stability formulas below need the difficulty from before this
        // review.
        const Value nextD = model.nextDifficulty(D, G);
        if (state == Learning || state == Relearning) {
            S = model.shortTermStability(S, G);
            // Again and Hard stay in the current learning state, and a failure there is not
            // counted as a lapse.
            if (G > Hard)
                state = Review;
        } else if (G == Again) {
            S = model.lapseStability(D, S, R);
            state = Relearning;
            ++lapses;
        } else {
            S = model.recallStability(D, S, R, G);
        }
        D = nextD;
    }
}

} // namespace mnemara
