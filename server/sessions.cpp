#include "sessions.h"

namespace mnemara::server {

void revokeSession(SqlSession &db, const QString &sessionId, const QString &now)
{
    db.execute("UPDATE sessions SET revoked_at = $1 WHERE id = $2 AND revoked_at IS NULL", now, sessionId);
    db.execute("DELETE FROM access_tokens WHERE session_id = $1", sessionId);
    db.execute("DELETE FROM refresh_tokens WHERE session_id = $1", sessionId);
}

void revokeSessionsOf(SqlSession &db, const QString &userId, const QString &now)
{
    db.execute("UPDATE sessions SET revoked_at = $1 WHERE user_id = $2 AND revoked_at IS NULL", now, userId);
    for (const char *sql : {"DELETE FROM access_tokens WHERE session_id IN (SELECT id FROM sessions WHERE user_id = $1)",
                            "DELETE FROM refresh_tokens WHERE session_id IN (SELECT id FROM sessions WHERE user_id = $1)"})
        db.execute(sql, userId);
}

} // namespace mnemara::server
