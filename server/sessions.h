#pragma once

#include "sql_session.h"

#include <QString>

namespace mnemara::server {

// Ends a session (a sign-in on one device): its access and refresh tokens stop working for
// good and are deleted.
void revokeSession(SqlSession &db, const QString &sessionId, const QString &now);

// Ends every session of a user, as an unban does with those from before the ban.
void revokeSessionsOf(SqlSession &db, const QString &userId, const QString &now);

} // namespace mnemara::server
