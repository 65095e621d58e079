#include "user_counters.h"

namespace mnemara::server {

std::int64_t nextChangeSeq(SqlSession &db, const QString &userId)
{
    return db
        .query("INSERT INTO user_versions (user_id, last_version) VALUES ($1, 1) ON CONFLICT (user_id) "
               "DO UPDATE SET last_version = user_versions.last_version + 1 RETURNING last_version",
               userId)
        .integerOrZero();
}

std::int64_t nextReviewSeq(SqlSession &db, const QString &userId)
{
    return db
        .query("INSERT INTO user_versions (user_id, last_review) VALUES ($1, 1) ON CONFLICT (user_id) "
               "DO UPDATE SET last_review = user_versions.last_review + 1 RETURNING last_review",
               userId)
        .integerOrZero();
}

} // namespace mnemara::server
