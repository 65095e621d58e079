// Store operations on the review history and the figures read from it.

#include "db/store.h"
#include "sqlite/statement_helpers.h"

#include <map>

namespace mnemara {

namespace {

// Reviews live in review_log, and review_buckets keeps sums of them by time slot, once for the
// account and once for each deck. Every path that adds or removes a log row also records it in a
// BucketChanges and calls write inside the same atomically block; skip either and the sums drift
// from the log. Each inserted row gets a rising arrival number, which lets a reader ask for only
// what came in since its last look.
const QString reviewLogTable = QStringLiteral("review_log");

// The order is shared: readReviewLogEntry reads these columns by position and insertReviewLogEntry
// binds its values in the same sequence.
constexpr char reviewLogColumns[] = "operation_id, card_id, deck_id, rating, reviewed_at, elapsed_days, "
                                    "previous_interval, algorithm";

// arrival and replaced_at are not part of the entry, so comparing two entries ignores when and how
// they were stored.
protocol::ReviewLogEntry readReviewLogEntry(const Statement &s)
{
    return {s.text(0), s.text(1), s.text(2), s.integer(3), s.text(4), s.optionalReal(5), s.optionalReal(6), s.text(7)};
}

// A deck's cards, or every card of the account.
constexpr char deckFilter[] = "(?1 IS NULL OR deck_id = ?1)";

// Deck d1 becomes "d:d1". The account's own scope lacks the prefix, so no deck id can collide with
// it.
QString scopeOf(const std::optional<QString> &deckId)
{
    return deckId ? QStringLiteral("d:") + *deckId : QString();
}

} // namespace

// What reviews stored or removed add to the buckets: gathered over a page, then written
// once a bucket. A page of a thousand reviews touches a handful of buckets, where a
// trigger would write two rows a review.
class Store::BucketChanges {
public:
    explicit BucketChanges(Store &store) : store_(store) {}

    // A sign of +1 stands for a stored review, -1 for a removed one. Nothing reaches the database
    // until write is called.
    void add(const protocol::ReviewLogEntry &review, int sign)
    {
        // The bucket as SQL reads the time, the same reading the table is filled with.
        Statement &bucketOf = store_.db().prepare("SELECT CAST(strftime('%s', ?) AS INTEGER) / 900");
        // Seconds since 1970 in whole steps of 900, so a bucket covers 15 minutes:
        // 1970-01-01T00:31:00Z is 1860 seconds and falls in bucket 2.
        bucketOf.bindAll(review.reviewedAt);
        const std::optional<std::int64_t> bucket = bucketOf.step() ? bucketOf.optionalInteger(0) : std::nullopt;
        bucketOf.reset();
        // SQLite gives NULL for a time it can't read. Such a review stays out of the sums both
        // when added and when removed, so the two still balance.
        if (!bucket)
            return;
        // With sign +1, a review 3.2 days after the last one and rated 3 adds 1, 1, 1; rated 1 it
        // adds 1, 1, 0. After half a day, or with no known earlier review, it adds 1, 0, 0.
        const bool recallDue = review.elapsedDays && *review.elapsedDays >= 1;
        const ReviewTotals totals{sign, recallDue ? sign : 0, recallDue && review.rating > 1 ? sign : 0};
        changes_[{QString(), *bucket}] += totals;
        changes_[{scopeOf(review.deckId), *bucket}] += totals;
    }

    void write(const QString &account)
    {
        Statement &upsert = store_.db().prepare(
            "INSERT INTO review_buckets (account_id, scope, bucket, reviews, recall_due, recalled) "
            "VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT (account_id, scope, bucket) DO UPDATE SET reviews = reviews + excluded.reviews, "
            "recall_due = recall_due + excluded.recall_due, recalled = recalled + excluded.recalled");
        Statement &emptied = store_.db().prepare(
            "DELETE FROM review_buckets WHERE account_id = ? AND scope = ? AND bucket = ? AND reviews <= 0");
        for (const auto &[key, totals] : changes_) {
            // A replaced review whose time slot, deck and outcome stayed the same cancels out, -1
            // against +1, and needs no write.
            if (totals == ReviewTotals{})
                continue;
            upsert.reset();
            upsert.bindAll(account, key.first, key.second, totals.reviews, totals.recallDue, totals.recalled).run();
            // Only a falling review count can empty a bucket. The DELETE tests the sum just
            // written, so buckets that still hold reviews stay.
            if (totals.reviews < 0) {
                emptied.reset();
                emptied.bindAll(account, key.first, key.second).run();
            }
        }
        // Emptied so that a second write does not add the same changes again.
        changes_.clear();
    }

private:
    Store &store_;
    std::map<std::pair<QString, std::int64_t>, ReviewTotals> changes_;
};

// Gives 0 for an account without reviews, so the first arrival is numbered 1.
std::int64_t Store::lastReviewArrival(const QString &account)
{
    Statement &s = db().prepare("SELECT MAX(arrival) FROM review_log WHERE account_id = ?");
    s.bindAll(account);
    return sql::integerOrZero(s);
}

// Writes the log row only; the caller has to add the review to a BucketChanges. replacedAt carries
// the reviewed time of the entry this one takes the place of, if there was one.
void Store::insertReviewLogEntry(const QString &account, const protocol::ReviewLogEntry &review, std::int64_t arrival,
                                 const std::optional<QString> &replacedAt)
{
    db().prepare(std::string("INSERT INTO review_log (account_id, ") + reviewLogColumns +
                 ", arrival, replaced_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
        .bindAll(account, review.operationId, review.cardId, review.deckId, review.rating, review.reviewedAt,
                 review.elapsedDays, review.previousInterval, review.algorithm, arrival, replacedAt)
        .run();
    noteChanged(reviewLogTable);
}

// Taken by value because elapsedDays is overwritten with a figure from the local log: the days
// since the card's latest earlier review. From noon on the 1st to 18:00 on the 3rd is 2.25. With
// no earlier review MAX gives NULL, and elapsedDays stays unset.
void Store::logOwnReview(const QString &account, protocol::ReviewLogEntry review)
{
    Statement &previous = db().prepare(
        "SELECT julianday(?1) - julianday(MAX(reviewed_at)) FROM review_log "
        "WHERE account_id = ?2 AND card_id = ?3 AND reviewed_at < ?1");
    previous.bindAll(review.reviewedAt, account, review.cardId);
    review.elapsedDays = previous.step() ? previous.optionalReal(0) : std::nullopt;
    previous.reset();
    atomically([&] {
        insertReviewLogEntry(account, review, lastReviewArrival(account) + 1, std::nullopt);
        BucketChanges buckets(*this);
        buckets.add(review, +1);
        buckets.write(account);
    });
}

// Returns how many reviews were new or changed; entries equal to the stored ones are not counted.
std::int64_t Store::storeServerReviews(const QString &account, const std::vector<protocol::ReviewLogEntry> &reviews)
{
    std::int64_t stored = 0;
    atomically([&] {
        BucketChanges buckets(*this);
        // Read once, before any row is deleted. If the row being replaced held the highest
        // arrival, 9, its successor still gets 10; reading the maximum after the DELETE could hand
        // out 9 again, and reviewsArrivedAfter(9) would miss it.
        std::int64_t arrival = lastReviewArrival(account) + 1;
        for (const protocol::ReviewLogEntry &review : reviews) {
            const std::optional<protocol::ReviewLogEntry> known = loggedReview(account, review.operationId);
            // An unchanged review keeps its arrival number, so it is not reported as new. The
            // lookup also sees rows stored earlier in this loop, which covers an entry repeated
            // within the page.
            if (known == review)
                continue;
            // Deleted and inserted, never updated: it arrives again.
            if (known) {
                db().prepare("DELETE FROM review_log WHERE account_id = ? AND operation_id = ?")
                    .bindAll(account, review.operationId)
                    .run();
                // Subtracts the old entry, not the new one: time, deck or rating may differ, and
                // the old values are what the buckets hold.
                buckets.add(*known, -1);
            }
            insertReviewLogEntry(account, review, arrival++,
                                 known ? std::optional(known->reviewedAt) : std::nullopt);
            buckets.add(review, +1);
            ++stored;
        }
        buckets.write(account);
    });
    return stored;
}

std::int64_t Store::removeReviews(const QString &account, const std::vector<QString> &operationIds)
{
    std::int64_t removed = 0;
    atomically([&] {
        BucketChanges buckets(*this);
        Statement &remove = db().prepare("DELETE FROM review_log WHERE account_id = ? AND operation_id = ?");
        for (const QString &operationId : operationIds) {
            // Read before the DELETE, since the buckets need the review's time, deck and rating.
            // An id that is unknown or listed twice finds nothing and is skipped.
            const std::optional<protocol::ReviewLogEntry> known = loggedReview(account, operationId);
            if (!known)
                continue;
            remove.reset();
            remove.bindAll(account, operationId).run();
            buckets.add(*known, -1);
            ++removed;
        }
        buckets.write(account);
    });
    if (removed > 0) {
        // A removed review leaves no row for reviewsArrivedAfter to find, so this counter is what
        // records that the log shrank.
        ++reviewRemovals_;
        noteChanged(reviewLogTable);
    }
    return removed;
}

std::optional<protocol::ReviewLogEntry> Store::loggedReview(const QString &account, const QString &operationId)
{
    Statement &s = db().prepare(std::string("SELECT ") + reviewLogColumns +
                                " FROM review_log WHERE account_id = ? AND operation_id = ?");
    s.bindAll(account, operationId);
    return sql::single(s, readReviewLogEntry);
}

std::vector<protocol::ReviewLogEntry> Store::reviewLog(const QString &account)
{
    Statement &s = db().prepare(std::string("SELECT ") + reviewLogColumns +
                                " FROM review_log WHERE account_id = ? ORDER BY reviewed_at, operation_id");
    s.bindAll(account);
    return sql::collect(s, readReviewLogEntry);
}

// from and to are bucket numbers, not times, with from included and to left out. Buckets without
// reviews have no row, so the result can have gaps.
std::vector<Store::BucketTotals> Store::reviewBuckets(const QString &account, const std::optional<QString> &deckId,
                                                      std::int64_t from, std::int64_t to)
{
    Statement &s = db().prepare("SELECT bucket, reviews, recall_due, recalled FROM review_buckets "
                                "WHERE account_id = ? AND scope = ? AND bucket >= ? AND bucket < ? ORDER BY bucket");
    s.bindAll(account, scopeOf(deckId), from, to);
    return sql::collect(s, [](const Statement &row) {
        return BucketTotals{row.integer(0), {row.integer(1), row.integer(2), row.integer(3)}};
    });
}

// Pass the highest arrival already seen; that row itself is left out. Times come back in seconds
// since 1970. The third value is set for a row that replaced an earlier entry, so the reader can
// also correct the slot the old time fell in.
std::vector<Store::Arrival> Store::reviewsArrivedAfter(const QString &account, std::int64_t arrival)
{
    Statement &s = db().prepare("SELECT arrival, CAST(strftime('%s', reviewed_at) AS INTEGER), "
                                "CAST(strftime('%s', replaced_at) AS INTEGER) FROM review_log "
                                "WHERE account_id = ? AND arrival > ? ORDER BY arrival");
    s.bindAll(account, arrival);
    return sql::collect(s, [](const Statement &row) {
        return Arrival{row.integer(0), row.optionalInteger(1), row.optionalInteger(2)};
    });
}

// Bounds a, b, c give two counts, for a up to b and b up to c. The upper end is left out, so a
// card due exactly at b is counted once, in the second.
std::vector<std::int64_t> Store::dueCardsBetween(const QString &account, const std::optional<QString> &deckId,
                                                 const std::vector<QString> &bounds)
{
    // Two forms, so that each reads its own index: a deck's cards by due time, or the account's.
    Statement &s = deckId ? db().prepare("SELECT COUNT(*) FROM cards WHERE account_id = ? AND deck_id = ? "
                                         "AND due >= ? AND due < ?")
                          : db().prepare("SELECT COUNT(*) FROM cards WHERE account_id = ? AND due >= ? AND due < ?");
    std::vector<std::int64_t> counts;
    // Written as i + 1 < size because size() - 1 would wrap around for an empty list; fewer than
    // two bounds give an empty result.
    for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
        s.reset();
        if (deckId)
            s.bindAll(account, *deckId, bounds[i], bounds[i + 1]);
        else
            s.bindAll(account, bounds[i], bounds[i + 1]);
        counts.push_back(sql::integerOrZero(s));
    }
    return counts;
}

std::array<std::int64_t, cardStageCount> Store::cardsByStage(const QString &account,
                                                             const std::optional<QString> &deckId)
{
    Statement &s = db().prepare(std::string("SELECT stage, SUM(cards) FROM card_stages WHERE ") + deckFilter +
                                " AND account_id = ?2 GROUP BY stage");
    // An unset deckId is bound as NULL to ?1, which switches the deck condition off and sums over
    // the whole account.
    s.bindAll(deckId, account);
    std::array<std::int64_t, cardStageCount> counts{};
    while (s.step()) {
        const std::int64_t stage = s.integer(0);
        // Stages without rows keep the zero from the initialiser, and a stage number outside the
        // array is ignored instead of being written past its end.
        if (stage >= 0 && stage < cardStageCount)
            counts[std::size_t(stage)] = s.integer(1);
    }
    s.reset();
    return counts;
}

} // namespace mnemara
