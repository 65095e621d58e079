#pragma once

#include "domain/card_stage.h"

#include <QDate>
#include <QString>
#include <QTimeZone>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

// What a learner's reviews add up to, by the days of the device's time zone.
namespace mnemara {

struct ReviewTotals {
    std::int64_t reviews = 0;
    // Reviews made a day or more after the card's previous review, and those of them not
    // rated Again: true retention is recalled / recallDue.
    std::int64_t recallDue = 0;
    std::int64_t recalled = 0;

    ReviewTotals &operator+=(const ReviewTotals &other);
    bool operator==(const ReviewTotals &) const = default;
};

// The days of one time zone, for instants in seconds since the Unix epoch. Asking for
// instants in order costs one look at the zone's rules per day, not per instant.
class LocalDays {
public:
    explicit LocalDays(QTimeZone zone);

    QDate dayOf(std::int64_t utcSeconds);
    // The first instant of the day (a day that starts with a clock change starts when the
    // clock shows its first time).
    std::int64_t startOf(QDate day) const;
    const QTimeZone &zone() const { return zone_; }

private:
    QTimeZone zone_;
    QDate day_;
    std::int64_t start_ = 0;
    std::int64_t end_ = 0;
};

struct Streaks {
    int current = 0;
    int longest = 0;
    bool operator==(const Streaks &) const = default;
};

// Runs of consecutive days with at least one review. The current run ends today, or
// yesterday while today has none yet; it is 0 once a whole day went by without one.
Streaks streaksOf(const std::map<QDate, ReviewTotals> &days, QDate today);

// The reviews of an account (or of one deck: the deck each card was in when reviewed) per
// local day, and how far the log was read: what a refresh goes on from.
struct ReviewHistory {
    QString account;
    std::optional<QString> deckId;
    QByteArray zoneId;
    std::map<QDate, ReviewTotals> days;
    // The newest arrival read from the local log, and the store's count of removals then.
    std::int64_t lastArrival = 0;
    std::uint64_t removals = 0;
    bool read = false;
};

struct StudyStatistics {
    static constexpr int heatmapDays = 365;
    static constexpr int forecastDays = 30;
    static constexpr int recentDays = 30;

    QDate today;
    // Reviews per day, oldest first, the last entry today.
    std::vector<std::int64_t> lastYear;
    // The last 30 days and the last 365, today included.
    ReviewTotals recent;
    ReviewTotals year;
    Streaks streaks;
    // Cards due per day from today on; today's count holds every overdue card.
    std::vector<std::int64_t> forecast;
    std::array<std::int64_t, cardStageCount> cardsByStage{};

    std::int64_t reviewsToday() const { return lastYear.empty() ? 0 : lastYear.back(); }
    bool operator==(const StudyStatistics &) const = default;

    // Fills the review figures from the history's days, for `today`.
    void takeReviews(const std::map<QDate, ReviewTotals> &days, QDate today);
};

// The statistics as read, with the history a refresh goes on from.
struct StudyReport {
    StudyStatistics statistics;
    ReviewHistory history;
};

} // namespace mnemara
