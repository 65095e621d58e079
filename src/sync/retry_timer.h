#pragma once

#include <QTimer>

#include <chrono>
#include <functional>

namespace mnemara {

// A one-shot timer on the UI event loop; tests replace it to skip the waiting.
class RetryTimer {
public:
    virtual ~RetryTimer() = default;
    // Replaces any pending shot.
    virtual void start(std::chrono::milliseconds delay, std::function<void()> fire) = 0;
    virtual void cancel() = 0;
    virtual bool pending() const = 0;
};

class QtRetryTimer final : public RetryTimer {
public:
    QtRetryTimer()
    {
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (fire_)
                fire_();
        });
    }
    void start(std::chrono::milliseconds delay, std::function<void()> fire) override
    {
        fire_ = std::move(fire);
        timer_.start(delay);
    }
    void cancel() override { timer_.stop(); }
    bool pending() const override { return timer_.isActive(); }

private:
    QTimer timer_;
    std::function<void()> fire_;
};

} // namespace mnemara
