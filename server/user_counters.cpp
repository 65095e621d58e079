#include "user_counters.h"

namespace mnemara::server {

namespace {

// The next number of the user's counter `column` (a name from this file, never from a request).
std::int64_t next(SqlSession &db, const QString &userId, const std::string &column)
{
    return db
        .query("INSERT INTO user_versions (user_id, " + column + ") VALUES ($1, 1) ON CONFLICT (user_id) "
                   "DO UPDATE SET " + column + " = user_versions." + column + " + 1 RETURNING " + column,
               userId)
        .integerOrZero();
}

} // namespace

std::int64_t nextChangeSeq(SqlSession &db, const QString &userId)
{
    return next(db, userId, "last_version");
}

std::int64_t nextReviewSeq(SqlSession &db, const QString &userId)
{
    return next(db, userId, "last_review");
}

} // namespace mnemara::server
