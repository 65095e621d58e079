#pragma once

#include "sqlite/sqlite.h"

#include <QString>

namespace mnemara::server {

// Ends a session (a sign-in on one device): its access and refresh tokens stop working for
// good and are deleted.
void revokeSession(SqliteConnection &db, const QString &sessionId, const QString &now);

// Ends every session of a user, as an unban does with those from before the ban.
void revokeSessionsOf(SqliteConnection &db, const QString &userId, const QString &now);

} // namespace mnemara::server
