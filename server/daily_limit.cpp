/*
 * Counts a user's rows in a job table since UTC midnight, by comparing created_at with a formatted
 * timestamp, and throws once the count reaches the limit.
 */
#include "daily_limit.h"

#include "domain/timestamps.h"
#include "http_error.h"

namespace mnemara::server {

void refusePastDailyLimit(SqlSession &db, const std::string &table, const QString &userId, int limit,
                          const QDateTime &now, const char *refusal)
{
    const QDateTime midnight(now.toUTC().date(), QTime(0, 0), Qt::UTC);
    const std::int64_t started = db.query("SELECT COUNT(*) FROM " + table + " WHERE user_id = $1 AND created_at >= $2",
                                          userId, formatTimestamp(midnight))
                                     .integerOrZero();
    // In the day's last second secsTo can give 0, so the wait is kept to at least 1.
    if (started >= limit)
        throw tooManyRequests(refusal, std::max<qint64>(1, now.secsTo(midnight.addDays(1))));
}

} // namespace mnemara::server
