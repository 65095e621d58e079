/*
 * Limits events per key by storing one row per counted event and counting those still inside the
 * window. Taking and giving back first select the key's row with the forUpdate suffix, so that
 * work on one key queues up. Old events stop counting by their time alone; clearing them only
 * frees space.
 */
#include "rate_window.h"

#include "crypto.h"

namespace mnemara::server {

std::optional<qint64> RateWindow::take(SqlSession &db, const std::string &key, const QDateTime &now) const
{
    const QString name = QString::fromStdString(name_);
    const QString client = QString::fromStdString(key);
    const std::int64_t seconds = now.toSecsSinceEpoch();
    // The row must exist before it can be locked, and a key's first event finds none.
    db.execute("INSERT INTO rate_keys (name, client_key) VALUES ($1, $2) ON CONFLICT (name, client_key) DO NOTHING",
               name, client);
    db.query("SELECT name FROM rate_keys WHERE name = $1 AND client_key = $2" + db.forUpdate(), name, client);
    const SqlRows inWindow = db.query("SELECT COUNT(*), MIN(at) FROM rate_events "
                                      "WHERE name = $1 AND client_key = $2 AND at > $3",
                                      name, client, std::int64_t(seconds - window_));
    // The wait lasts until the oldest counted event leaves: with a window of 60, that event at 100
    // and now at 130, it is 100 + 60 - 130 = 30 seconds.
    if (inWindow.integer(0, 0) >= limit_)
        return std::max<qint64>(1, inWindow.integer(0, 1) + window_ - seconds);
    db.execute("INSERT INTO rate_events (id, name, client_key, at) VALUES ($1, $2, $3, $4)", randomUuid(), name,
               client, seconds);
    return std::nullopt;
}

void RateWindow::giveBack(SqlSession &db, const std::string &key) const
{
    const QString name = QString::fromStdString(name_);
    const QString client = QString::fromStdString(key);
    db.query("SELECT name FROM rate_keys WHERE name = $1 AND client_key = $2" + db.forUpdate(), name, client);
    // The id settles ties within one second; without events nothing is deleted.
    db.execute("DELETE FROM rate_events WHERE id IN (SELECT id FROM rate_events WHERE name = $1 AND client_key = $2 "
               "ORDER BY at DESC, id DESC LIMIT 1)",
               name, client);
}

void RateWindow::forgetOld(SqlSession &db, const QDateTime &now) const
{
    const QString name = QString::fromStdString(name_);
    // The complement of the condition in take: an event exactly one window old no longer counts.
    db.execute("DELETE FROM rate_events WHERE name = $1 AND at <= $2", name, std::int64_t(now.toSecsSinceEpoch() - window_));
    // A key that counts again meanwhile is made anew by its take.
    db.execute("DELETE FROM rate_keys WHERE name = $1 AND NOT EXISTS (SELECT 1 FROM rate_events "
               "WHERE rate_events.name = rate_keys.name AND rate_events.client_key = rate_keys.client_key)",
               name);
}

} // namespace mnemara::server
