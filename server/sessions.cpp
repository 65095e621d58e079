#include "sessions.h"

#include "db/statement_helpers.h"

namespace mnemara::server {

void revokeSession(SqliteConnection &db, const QString &sessionId, const QString &now)
{
    db.prepare("UPDATE sessions SET revoked_at = ? WHERE id = ? AND revoked_at IS NULL").bindAll(now, sessionId).run();
    db.prepare("DELETE FROM access_tokens WHERE session_id = ?").bindAll(sessionId).run();
    db.prepare("DELETE FROM refresh_tokens WHERE session_id = ?").bindAll(sessionId).run();
}

void revokeSessionsOf(SqliteConnection &db, const QString &userId, const QString &now)
{
    auto &select = db.prepare("SELECT id FROM sessions WHERE user_id = ? AND revoked_at IS NULL");
    select.bindAll(userId);
    for (const QString &sessionId : sql::collect(select, [](Statement &row) { return row.text(0); }))
        revokeSession(db, sessionId, now);
}

} // namespace mnemara::server
