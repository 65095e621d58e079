#pragma once

#include "sql_session.h"

#include <QDateTime>
#include <QString>

#include <string>

namespace mnemara::server {

// Jobs a user may start a UTC day: the rows of `table` (a job table, named by the code) the
// user made since midnight, against `limit`. At the limit: HttpError 429 `refusal`, with the
// seconds to the next midnight to wait.
void refusePastDailyLimit(SqlSession &db, const std::string &table, const QString &userId, int limit,
                          const QDateTime &now, const char *refusal);

} // namespace mnemara::server
