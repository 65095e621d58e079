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

    // Seconds until `key` may have another event; none when it may now.
    std::optional<qint64> wait(const std::string &key, const QDateTime &now);
    // Counts one event of `key`.
    void record(const std::string &key, const QDateTime &now);
    // Counts one event when allowed; otherwise the seconds to wait, counting nothing.
    std::optional<qint64> take(const std::string &key, const QDateTime &now);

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
