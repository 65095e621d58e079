#pragma once

#include "json/json.h"

#include <QDateTime>
#include <QString>

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace mnemara {

inline constexpr double maxIntervalDays = 36500.0;

// A card's scheduling state, stored as JSON in sched_json.
struct SchedState {
    QString algorithm = QStringLiteral("sm2");
    double interval = 0.0;  // days, may be fractional
    double ease = 2.5;
    std::int64_t reps = 0;
    std::int64_t lapses = 0;
    std::optional<double> stability;
    std::optional<double> difficulty;
    std::optional<std::int64_t> lastReview;  // whole seconds since the Unix epoch
    std::optional<std::int64_t> fsrsState;   // 0 new, 1 learning, 2 review, 3 relearning

    // Strict: a non-object, or a member of the wrong JSON kind, throws SchedStateError.
    // Missing or null members take their defaults; integers accept fractional numbers,
    // truncated toward zero.
    static SchedState fromJson(const Json &json);
    static SchedState decode(const QString &text);
    // Members in a fixed order, interval and ease always with a fractional part (6.0).
    Json toJson() const;
    QString encode() const;

    static SchedState freshFor(const QString &algorithm);

    bool operator==(const SchedState &) const = default;
};

class SchedStateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The user's choice of algorithm and FSRS weights.
struct SchedulerProfile {
    QString algorithm;  // "sm2", "fsrs", or empty for no preference
    std::optional<std::vector<double>> weights;

    // Weights compare element by element; a NaN never equals anything.
    bool operator==(const SchedulerProfile &) const = default;
};
size_t qHash(const SchedulerProfile &profile, size_t seed = 0);

struct ScheduleResult {
    SchedState state;
    QDateTime due;  // UTC
};

// A review or lapse count one higher, staying at the largest count: a stored state may hold
// any number, and the next count must not overflow.
inline std::int64_t countedOnceMore(std::int64_t count)
{
    return count == std::numeric_limits<std::int64_t>::max() ? count : count + 1;
}

// A count read from a stored state: one below zero reads as 0.
inline std::int64_t countRead(std::int64_t count)
{
    return count < 0 ? 0 : count;
}

// Days read from a stored state: NaN or less than `minimum` reads as `minimum`, more than the
// longest interval as that interval. A state from outside (an import, another program, a
// server) must not schedule a card due again at once for ever.
double daysRead(double days, double minimum);

// Ratings: 1 Again, 2 Hard, 3 Good, 4 Easy.
class Scheduler {
public:
    virtual ~Scheduler() = default;
    virtual ScheduleResult schedule(const SchedState &state, int rating, const QDateTime &now) const = 0;
};

// 19 finite numbers, or none.
std::optional<std::vector<double>> parseFsrsWeights(const Json &value);

// The profile's algorithm when set, else the card's, else SM-2.
std::shared_ptr<const Scheduler> resolveScheduler(const SchedulerProfile &profile, const SchedState &state);

// The interval in days that each rating 1–4 would give the state now.
std::array<double, 4> previewIntervals(const SchedulerProfile &profile, const SchedState &state, const QDateTime &now);

// `now` plus `days` (clamped to 0 … 36500), rounded to the millisecond, at least 1 ms later.
QDateTime dueAt(const QDateTime &now, double days);

// to − from in fractional days.
double _daysBetween(const QDateTime &from, const QDateTime &to);

} // namespace mnemara
