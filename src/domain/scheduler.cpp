/*
 * Converts scheduling state to and from JSON, chooses the scheduler that works on it, and turns
 * intervals in days into due times. Decoding fills absent values with defaults but throws
 * SchedStateError for values of the wrong type, so callers can tell an incomplete state from a
 * damaged one. Interval previews run the chosen scheduler once per rating on the same state. Day
 * counts are bounded by maxIntervalDays both when read and when added to a date.
 */
#include "domain/scheduler.h"

#include "domain/fsrs_scheduler.h"
#include "domain/sm2_scheduler.h"

#include <QHash>

#include <cmath>

namespace mnemara {

namespace {

// Missing and null both give the fallback, but a value of another type throws, so a damaged state
// is not mistaken for a new one.
double number(const Json &json, const char *name, double fallback)
{
    const auto it = json.find(name);
    if (it == json.end() || it->is_null())
        return fallback;
    if (!it->is_number())
        throw SchedStateError(std::string("scheduling state: \"") + name + "\" must be a number");
    return it->get<double>();
}

// Keeps "not recorded" apart from a recorded 0. Absence is handled before the call to number, so
// the 0.0 passed there is not used as a result.
std::optional<double> optionalNumber(const Json &json, const char *name)
{
    const auto it = json.find(name);
    if (it == json.end() || it->is_null())
        return std::nullopt;
    return number(json, name, 0.0);
}

// Any JSON number is accepted, not just a whole one; truncatedInteger does the conversion.
std::int64_t integer(const Json &json, const char *name, std::int64_t fallback)
{
    const auto it = json.find(name);
    if (it == json.end() || it->is_null())
        return fallback;
    if (!it->is_number())
        throw SchedStateError(std::string("scheduling state: \"") + name + "\" must be a number");
    return truncatedInteger(*it);
}

std::optional<std::int64_t> optionalInteger(const Json &json, const char *name)
{
    const auto it = json.find(name);
    if (it == json.end() || it->is_null())
        return std::nullopt;
    return integer(json, name, 0);
}

} // namespace

SchedState SchedState::fromJson(const Json &json)
{
    // The helpers below look keys up by name, so anything but an object has to be rejected first.
    if (!json.is_object())
        throw SchedStateError("scheduling state is not a JSON object");
    SchedState state;
    if (const auto it = json.find("algorithm"); it != json.end() && !it->is_null()) {
        if (!it->is_string())
            throw SchedStateError("scheduling state: \"algorithm\" must be text");
        state.algorithm = toQString(it->get<std::string>());
    }
    // These defaults make "{}" a valid state: interval 0, ease 2.5, no repetitions and no lapses.
    state.interval = number(json, "interval", 0.0);
    state.ease = number(json, "ease", 2.5);
    state.reps = integer(json, "reps", 0);
    state.lapses = integer(json, "lapses", 0);
    state.stability = optionalNumber(json, "stability");
    state.difficulty = optionalNumber(json, "difficulty");
    state.lastReview = optionalInteger(json, "last_review");
    state.fsrsState = optionalInteger(json, "fsrs_state");
    return state;
}

SchedState SchedState::decode(const QString &text)
{
    // Text that is not JSON and JSON of the wrong shape raise the same exception type, so
    // isReversedPass needs a single handler.
    const auto json = parseJson(text);
    if (!json)
        throw SchedStateError("scheduling state is not JSON");
    return fromJson(*json);
}

// The keys must match those in fromJson. Optional values that are not set are left out, and
// fromJson reads them back as none.
Json SchedState::toJson() const
{
    Json json = Json::object();
    json["algorithm"] = toStd(algorithm);
    json["interval"] = double(interval);
    json["ease"] = double(ease);
    json["reps"] = reps;
    json["lapses"] = lapses;
    if (stability)
        json["stability"] = *stability;
    if (difficulty)
        json["difficulty"] = *difficulty;
    if (lastReview)
        json["last_review"] = *lastReview;
    if (fsrsState)
        json["fsrs_state"] = *fsrsState;
    return json;
}

QString SchedState::encode() const
{
    return toQString(toJson().dump());
}

SchedState SchedState::freshFor(const QString &algorithm)
{
    SchedState state;
    state.algorithm = algorithm.isEmpty() ? QStringLiteral("sm2") : algorithm;
    return state;
}

// Only the number of weights is hashed, with -1 for none so that it differs from an empty list.
// Equal profiles still hash alike; those that differ just in weight values collide and are told
// apart by comparison.
size_t qHash(const SchedulerProfile &profile, size_t seed)
{
    return qHashMulti(seed, profile.algorithm, profile.weights ? qsizetype(profile.weights->size()) : qsizetype(-1));
}

// All or nothing: one element that is not a finite number rejects the whole list, so a partial set
// of weights is not returned.
std::optional<std::vector<double>> parseFsrsWeights(const Json &value)
{
    if (!value.is_array() || value.size() != 19)
        return std::nullopt;
    std::vector<double> weights;
    weights.reserve(19);
    for (const Json &element : value) {
        if (!element.is_number())
            return std::nullopt;
        const double w = element.get<double>();
        if (!std::isfinite(w))
            return std::nullopt;
        weights.push_back(w);
    }
    return weights;
}

// The profile's algorithm wins over the one stored in the state, which counts only when the
// profile names none. A name other than "fsrs" leads to the SM-2 scheduler. The FSRS one is
// created per call because it carries the profile's weights.
std::shared_ptr<const Scheduler> resolveScheduler(const SchedulerProfile &profile, const SchedState &state)
{
    const QString algorithm = !profile.algorithm.isEmpty() ? profile.algorithm
                              : !state.algorithm.isEmpty() ? state.algorithm
                                                           : QStringLiteral("sm2");
    if (algorithm == QLatin1String("fsrs"))
        return std::make_shared<const FsrsScheduler>(profile.weights);
    return Sm2Scheduler::instance();
}

std::array<double, 4> previewIntervals(const SchedulerProfile &profile, const SchedState &state, const QDateTime &now)
{
    const auto scheduler = resolveScheduler(profile, state);
    std::array<double, 4> intervals{};
    // Ratings 1 to 4 land at indexes 0 to 3. Each run starts from the unchanged state and the same
    // time, so no rating affects the next.
    for (int rating = 1; rating <= 4; ++rating)
        intervals[size_t(rating - 1)] = scheduler->schedule(state, rating, now).state.interval;
    return intervals;
}

double daysRead(double days, double minimum)
{
    // NaN needs its own test: it compares false with the minimum and would otherwise pass through
    // std::min as well.
    if (std::isnan(days) || days < minimum)
        return minimum;
    return std::min(days, maxIntervalDays);
}

QDateTime dueAt(const QDateTime &now, double days)
{
    if (std::isnan(days) || days < 0)
        days = 0;
    // Capping before the multiplication keeps an infinite value away from llround.
    days = std::min(days, maxIntervalDays);
    // At least one millisecond is added, so the due time is later than now even for 0 days. Half a
    // day gives 43,200,000 ms.
    const qint64 ms = std::max<qint64>(std::llround(days * 86'400'000.0), 1);
    return now.addMSecs(ms);
}

// The result is fractional and signed: 36 hours give 1.5, and a "to" before "from" gives a
// negative number.
double _daysBetween(const QDateTime &from, const QDateTime &to)
{
    const double microseconds = double(from.msecsTo(to)) * 1000.0;
    return microseconds / 86'400'000'000.0;
}

} // namespace mnemara
