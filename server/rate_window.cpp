#include "rate_window.h"

namespace mnemara::server {

std::optional<qint64> RateWindow::_wait(std::deque<qint64> &events, qint64 now) const
{
    while (!events.empty() && events.front() <= now - window_)
        events.pop_front();
    if (int(events.size()) < limit_)
        return std::nullopt;
    return std::max<qint64>(1, events.front() + window_ - now);
}

// Keys whose events have all left the window are dropped now and then, so addresses that
// came once do not pile up.
void RateWindow::_forgetIdleKeys(qint64 now)
{
    if (now - lastSweep_ < window_)
        return;
    lastSweep_ = now;
    std::erase_if(events_, [&](auto &entry) { return entry.second.empty() || entry.second.back() <= now - window_; });
}

std::optional<qint64> RateWindow::take(const std::string &key, const QDateTime &now)
{
    std::lock_guard lock(mutex_);
    const qint64 seconds = now.toSecsSinceEpoch();
    _forgetIdleKeys(seconds);
    auto &events = events_[key];
    if (const auto wait = _wait(events, seconds))
        return wait;
    events.push_back(seconds);
    return std::nullopt;
}

void RateWindow::giveBack(const std::string &key)
{
    std::lock_guard lock(mutex_);
    if (const auto found = events_.find(key); found != events_.end() && !found->second.empty())
        found->second.pop_back();
}

} // namespace mnemara::server
