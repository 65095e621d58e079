/*
 * Maps instants to the days of a time zone and sums totals per day into streaks, heatmap and
 * recent figures. Both walks over the totals need the map's date order.
 */
#include "domain/study_statistics.h"

#include <QDateTime>

namespace mnemara {

ReviewTotals &ReviewTotals::operator+=(const ReviewTotals &other)
{
    reviews += other.reviews;
    recallDue += other.recallDue;
    recalled += other.recalled;
    return *this;
}

LocalDays::LocalDays(QTimeZone zone) : zone_(std::move(zone)) {}

QDate LocalDays::dayOf(std::int64_t utcSeconds)
{
    if (!day_.isValid() || utcSeconds < start_ || utcSeconds >= end_) {
        day_ = QDateTime::fromSecsSinceEpoch(utcSeconds, zone_).date();
        start_ = startOf(day_);
        // Taken from the next day's start, not as 86,400 seconds more, because a day with a clock
        // change is shorter or longer.
        end_ = startOf(day_.addDays(1));
    }
    return day_;
}

std::int64_t LocalDays::startOf(QDate day) const
{
    return day.startOfDay(zone_).toSecsSinceEpoch();
}

Streaks streaksOf(const std::map<QDate, ReviewTotals> &days, QDate today)
{
    Streaks streaks;
    int run = 0;
    QDate previous;
    for (const auto &[day, totals] : days) {
        // A day without reviews is skipped without touching `previous`, so it leaves a gap that
        // restarts the run at 1.
        if (totals.reviews <= 0 || day > today)
            continue;
        run = previous.isValid() && previous.daysTo(day) == 1 ? run + 1 : 1;
        previous = day;
        streaks.longest = std::max(streaks.longest, run);
    }
    if (previous.isValid() && previous.daysTo(today) <= 1)
        streaks.current = run;
    return streaks;
}

void StudyStatistics::takeReviews(const std::map<QDate, ReviewTotals> &days, QDate day)
{
    today = day;
    lastYear.assign(heatmapDays, 0);
    recent = {};
    year = {};
    // With 365 days this is 364 days before today, which puts today at index 364, the last entry.
    const QDate first = today.addDays(1 - heatmapDays);
    for (auto it = days.lower_bound(first); it != days.end() && it->first <= today; ++it) {
        lastYear[std::size_t(first.daysTo(it->first))] = it->second.reviews;
        year += it->second;
        if (it->first.daysTo(today) < recentDays)
            recent += it->second;
    }
    streaks = streaksOf(days, today);
}

} // namespace mnemara
