#pragma once

#include "sql_session.h"

#include <QString>

#include <cstdint>

namespace mnemara::server {

// Each user's places in their change log and their review log, handed out from the user's
// row in `user_versions`. The row is taken for the rest of the transaction (on PostgreSQL its
// lock, on SQLite the store's), so the numbers of one user grow in commit order: a pull or a
// log page past a cursor never skips one committed later. Never a database sequence, whose
// numbers are handed out outside transactions.
std::int64_t nextChangeSeq(SqlSession &db, const QString &userId);
std::int64_t nextReviewSeq(SqlSession &db, const QString &userId);

} // namespace mnemara::server
