#pragma once

#include <QDateTime>

#include <atomic>

namespace mnemara::server {

// Says yes at most once per `intervalSeconds` of the server's clock, to one caller of many
// threads: for housekeeping that runs inside ordinary requests.
class NowAndThen {
public:
    explicit NowAndThen(qint64 intervalSeconds) : interval_(intervalSeconds) {}

    bool due(const QDateTime &now)
    {
        const qint64 seconds = now.toSecsSinceEpoch();
        qint64 last = last_.load();
        return seconds - last >= interval_ && last_.compare_exchange_strong(last, seconds);
    }

private:
    const qint64 interval_;
    std::atomic<qint64> last_ = 0;
};

} // namespace mnemara::server
