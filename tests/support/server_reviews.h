#pragma once

#include "domain/fsrs_fitting.h"
#include "domain/timestamps.h"
#include "test_server.h"

#include <QSet>

namespace mnemara::test {

// Writes a user's review log into the server's database, as devices would have left it; a
// card whose first logged review found it with an interval already (`cardFromElsewhere`)
// began its history outside the log.
inline void writeServerReviews(TestServer &server, const QString &userId, const std::vector<LoggedReview> &reviews,
                               const QString &cardFromElsewhere = {})
{
    server.sql([&](server::SqlSession &db) {
        std::int64_t seq = 0;
        QSet<QString> seen;
        for (const LoggedReview &review : reviews) {
            const double previousInterval = review.cardId == cardFromElsewhere && !seen.contains(review.cardId) ? 12.0 : 0.0;
            seen.insert(review.cardId);
            const QString at = formatTimestamp(QDateTime::fromMSecsSinceEpoch(review.reviewedAtMs, Qt::UTC));
            db.execute("INSERT INTO reviews (user_id, operation_id, card_id, device_id, rating, card_version, "
                       "reviewed_at, received_at, previous_interval, seq) "
                       "VALUES ($1, $2, $3, 'device-1', $4, 1, $5, $5, $6, $7)",
                       userId, QStringLiteral("op-%1").arg(++seq), review.cardId, review.rating, at, previousInterval,
                       seq);
        }
        db.execute("INSERT INTO user_versions (user_id, last_review) VALUES ($1, $2) "
                   "ON CONFLICT (user_id) DO UPDATE SET last_review = excluded.last_review",
                   userId, seq);
    });
}

} // namespace mnemara::test
