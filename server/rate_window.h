#pragma once

#include <QDateTime>

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace mnemara::server {

// At most `limit` events per key within any `window` seconds, kept in memory (a restart
// forgets them). Safe to use from several threads.
class RateWindow {
public:
    RateWindow(int limit, qint64 windowSeconds) : limit_(limit), window_(windowSeconds) {}

    // Counts one event when allowed; otherwise the seconds to wait, counting nothing.
    std::optional<qint64> take(const std::string &key, const QDateTime &now);
    // Forgets the latest event of `key` (one that take counted and that turned out not to count).
    void giveBack(const std::string &key);

private:
    std::optional<qint64> _wait(std::deque<qint64> &events, qint64 now) const;
    void _forgetIdleKeys(qint64 now);

    const int limit_;
    const qint64 window_;
    std::mutex mutex_;
    std::unordered_map<std::string, std::deque<qint64>> events_;
    qint64 lastSweep_ = 0;
};

} // namespace mnemara::server
