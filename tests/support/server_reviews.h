#pragma once

#include "domain/fsrs_fitting.h"
#include "domain/timestamps.h"
#include "sqlite/sqlite.h"
#include "test_server.h"

#include <QSet>

namespace mnemara::test {

// Writes a user's review log into the server's file, as devices would have left it, while
// the server stops; a card whose first logged review found it with an interval already
// (`cardFromElsewhere`) began its history outside the log.
inline void writeServerReviews(TestServer &server, const QString &userId, const std::vector<LoggedReview> &reviews,
                               const QString &cardFromElsewhere = {})
{
    server.restart([&] {
        SqliteConnection db(server.dataDir() + "/server.sqlite");
        db.exec("BEGIN");
        std::int64_t seq = 0;
        QSet<QString> seen;
        for (const LoggedReview &review : reviews) {
            const double previousInterval = review.cardId == cardFromElsewhere && !seen.contains(review.cardId) ? 12.0 : 0.0;
            seen.insert(review.cardId);
            const QString at = formatTimestamp(QDateTime::fromMSecsSinceEpoch(review.reviewedAtMs, Qt::UTC));
            db.prepare("INSERT INTO reviews (user_id, operation_id, card_id, device_id, rating, card_version, "
                       "reviewed_at, received_at, previous_interval, seq) VALUES (?, ?, ?, 'device-1', ?, 1, ?, ?, ?, ?)")
                .bindAll(userId, QStringLiteral("op-%1").arg(++seq), review.cardId, review.rating, at, at,
                         previousInterval, seq)
                .run();
        }
        db.exec("COMMIT");
    });
}

} // namespace mnemara::test
