#pragma once

#include "sync/retry_timer.h"

#include <QCoroTask>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>

namespace mnemara {

// Decides when a synchronisation runs: at most one at a time, one more run for any number
// of requests made during a run or when a run says it left work it can go on with, and
// retries with exponential back-off (5 s doubling to 300 s) after failures that may pass:
// no network, time-outs, 429 and 5xx answers.
class SyncController {
public:
    // Completes true when the run stopped with work left that another run can do at once.
    using Run = std::function<QCoro::Task<bool>()>;

    static constexpr std::chrono::milliseconds baseDelay{5'000};
    static constexpr std::chrono::milliseconds maxDelay{300'000};
    static constexpr int maxCountedFailures = 10;

    SyncController(Run run, std::function<void()> onSuccess, std::function<void(std::exception_ptr)> onError,
                   std::function<void()> onStateChanged,
                   std::unique_ptr<RetryTimer> timer = std::make_unique<QtRetryTimer>());
    ~SyncController();

    // Asks for a run now; never waits.
    void schedule();
    // Afterwards nothing runs any more.
    void dispose();

    bool running() const { return running_; }
    int failures() const { return failures_; }

    static bool _shouldRetry(std::exception_ptr failure);
    // The delay after `failures` consecutive retryable failures (1 → 5 s).
    static std::chrono::milliseconds retryDelay(int failures);

private:
    QCoro::Task<> _execute();
    void _scheduleRetry();

    Run run_;
    std::function<void()> onSuccess_;
    std::function<void(std::exception_ptr)> onError_;
    std::function<void()> onStateChanged_;
    std::unique_ptr<RetryTimer> timer_;
    int failures_ = 0;
    bool running_ = false;
    bool rerunRequested_ = false;
    bool disposed_ = false;
    // A run that outlives the controller must not touch it.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace mnemara
