#pragma once

#include "sql_session.h"

#include <QDateTime>

#include <optional>
#include <string>

namespace mnemara::server {

// At most `limit` events per key within any `window` seconds, counted in the database, so
// that every server process on it counts together and a restart forgets nothing. Each call
// works inside the caller's transaction and holds the key's row to its end: events of one
// key are counted one at a time, whichever process counts them.
class RateWindow {
public:
    // `name` tells this window's events from other windows' in the shared tables.
    RateWindow(std::string name, int limit, qint64 windowSeconds)
        : name_(std::move(name)), limit_(limit), window_(windowSeconds)
    {
    }

    // Counts one event when allowed; otherwise the seconds to wait, counting nothing.
    std::optional<qint64> take(SqlSession &db, const std::string &key, const QDateTime &now) const;
    // Forgets the latest event of `key` (one that take counted and that turned out not to count).
    void giveBack(SqlSession &db, const std::string &key) const;
    // Drops the events that have left the window, and the keys left without any.
    void forgetOld(SqlSession &db, const QDateTime &now) const;

private:
    const std::string name_;
    const int limit_;
    const qint64 window_;
};

} // namespace mnemara::server
