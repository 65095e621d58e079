/*
 * Builds the study statistics from the store, keeping review totals per local day in a history
 * that the caller hands back on the next call. readStudyStatistics first decides whether that
 * history still continues the stored log. If so, recountChangedDays sums only the touched days
 * again; if not, or when that gives up, readEveryDay rebuilds the history from the buckets. The
 * forecast and the stage counts are read afresh on each call.
 */
#include "db/study_statistics_reader.h"

#include "db/store.h"
#include "domain/timestamps.h"

#include <limits>
#include <set>

namespace mnemara {

namespace {

// More days than this to sum again, and reading every bucket is as quick.
constexpr std::size_t maxDaysRecounted = 62;

void readEveryDay(Store &store, const StudyQuery &query, LocalDays &days, ReviewHistory &history)
{
    history = {.account = query.account, .deckId = query.deckId, .zoneId = query.zone.id()};
    // Noted before the buckets are read: a review stored in between would be summed again next
    // time, not missed, and a recount replaces a day's sum instead of adding to it.
    history.lastArrival = store.lastReviewArrival(query.account);
    history.removals = store.reviewRemovals();
    for (const Store::BucketTotals &bucket :
         store.reviewBuckets(query.account, query.deckId, 0, std::numeric_limits<std::int64_t>::max()))
        history.days[days.dayOf(bucket.bucket * Store::bucketSeconds)] += bucket.totals;
    // Set last, because readStudyStatistics continues only a history that has this set.
    history.read = true;
}

std::int64_t bucketOf(std::int64_t seconds)
{
    return seconds / Store::bucketSeconds;
}

// False when there were too many days to sum again.
bool recountChangedDays(Store &store, const StudyQuery &query, LocalDays &days, QDate today, ReviewHistory &history)
{
    std::set<QDate> changed{today};
    // Kept apart from the history until all days are summed, so giving up below leaves the history
    // untouched.
    std::int64_t lastArrival = history.lastArrival;
    for (const Store::Arrival &arrival : store.reviewsArrivedAfter(query.account, history.lastArrival)) {
        lastArrival = std::max(lastArrival, arrival.arrival);
        for (const std::optional<std::int64_t> &at : {arrival.reviewedAt, arrival.replacedAt})
            if (at)
                changed.insert(days.dayOf(*at));
        // Today is in the set from the start, so 61 other days still pass and 62 do not.
        if (changed.size() > maxDaysRecounted)
            return false;
    }
    for (const QDate day : changed) {
        ReviewTotals sum;
        const std::int64_t end = days.startOf(day.addDays(1));
        for (const Store::BucketTotals &bucket :
             store.reviewBuckets(query.account, query.deckId, bucketOf(days.startOf(day)),
                                 bucketOf(end + Store::bucketSeconds - 1)))
            sum += bucket.totals;
        // A replaced review may have moved to another day and left its old one empty; such a day
        // loses its entry.
        if (sum.reviews > 0)
            history.days[day] = sum;
        else
            history.days.erase(day);
    }
    history.lastArrival = lastArrival;
    return true;
}

} // namespace

StudyStatistics readStudyStatistics(Store &store, const StudyQuery &query, ReviewHistory &history)
{
    LocalDays days(query.zone);
    const QDate today = days.dayOf(query.now.toSecsSinceEpoch());
    // A log that lost rows (the account's were deleted, a rating was undone) is read anew.
    const bool goesOn = history.read && history.account == query.account && history.deckId == query.deckId &&
                        history.zoneId == query.zone.id() && history.removals == store.reviewRemovals() &&
                        store.lastReviewArrival(query.account) >= history.lastArrival;
    if (!goesOn || !recountChangedDays(store, query, days, today, history))
        readEveryDay(store, query, days, history);

    StudyStatistics statistics;
    statistics.takeReviews(history.days, today);
    // The first range starts below every due time: overdue cards count on today.
    std::vector<QString> bounds{QString()};
    // Each further bound is the start of a local day written in UTC, so a range follows the day
    // even where a clock change makes it 23 or 25 hours long.
    for (int day = 1; day <= StudyStatistics::forecastDays; ++day)
        bounds.push_back(formatTimestamp(QDateTime::fromSecsSinceEpoch(days.startOf(today.addDays(day)), QTimeZone::utc())));
    statistics.forecast = store.dueCardsBetween(query.account, query.deckId, bounds);
    statistics.cardsByStage = store.cardsByStage(query.account, query.deckId);
    return statistics;
}

} // namespace mnemara
