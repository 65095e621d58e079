#include "sessions.h"

namespace mnemara::server {

void revokeSession(SqliteConnection &db, const QString &sessionId, const QString &now)
{
    db.prepare("UPDATE sessions SET revoked_at = ? WHERE id = ? AND revoked_at IS NULL").bindAll(now, sessionId).run();
    db.prepare("DELETE FROM access_tokens WHERE session_id = ?").bindAll(sessionId).run();
    db.prepare("DELETE FROM refresh_tokens WHERE session_id = ?").bindAll(sessionId).run();
}

void revokeSessionsOf(SqliteConnection &db, const QString &userId, const QString &now)
{
    db.prepare("UPDATE sessions SET revoked_at = ? WHERE user_id = ? AND revoked_at IS NULL").bindAll(now, userId).run();
    for (const char *sql : {"DELETE FROM access_tokens WHERE session_id IN (SELECT id FROM sessions WHERE user_id = ?)",
                            "DELETE FROM refresh_tokens WHERE session_id IN (SELECT id FROM sessions WHERE user_id = ?)"})
        db.prepare(sql).bindAll(userId).run();
}

} // namespace mnemara::server
