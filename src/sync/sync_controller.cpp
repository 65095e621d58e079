/*
 * Runs a supplied coroutine one run at a time and decides when the next one starts. A request
 * starts a run at once or, during a run, sets a flag that the end of that run turns into a single
 * further run. A failure that may pass arms the timer, whose callback re-enters through the same
 * request path.
 */
#include "sync/sync_controller.h"

#include "api/api_errors.h"
#include "platform/detached.h"
#include "platform/log.h"

#include <algorithm>

namespace mnemara {

namespace {

// A failure's own text (the server's messages carry no secrets).
QString describe(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("unknown failure");
    }
}

} // namespace

SyncController::SyncController(Run run, std::function<void()> onSuccess,
                               std::function<void(std::exception_ptr)> onError, std::function<void()> onStateChanged,
                               std::unique_ptr<RetryTimer> timer)
    : run_(std::move(run)), onSuccess_(std::move(onSuccess)), onError_(std::move(onError)),
      onStateChanged_(std::move(onStateChanged)), timer_(std::move(timer))
{
}

SyncController::~SyncController()
{
    *alive_ = false;
    // The timer's callback holds a bare `this`, so it must not fire after destruction.
    timer_->cancel();
}

void SyncController::schedule()
{
    if (disposed_)
        return;
    // An explicit request supersedes a waiting retry; the failure count stays.
    timer_->cancel();
    if (running_) {
        rerunRequested_ = true;
        return;
    }
    // Set before the coroutine starts, because a QCoro task runs at once up to its first
    // suspension and may even finish there.
    running_ = true;
    if (onStateChanged_)
        onStateChanged_();
    runDetached(_execute());
}

void SyncController::dispose()
{
    disposed_ = true;
    timer_->cancel();
}

QCoro::Task<> SyncController::_execute()
{
    const std::weak_ptr<bool> alive = alive_;
    std::exception_ptr failure;
    bool moreToDo = false;
    try {
        auto run = run_();
        moreToDo = co_await run;
    } catch (...) {
        failure = std::current_exception();
    }
    // Must precede any use of a member: the controller may have been destroyed during the await.
    if (alive.expired())
        co_return;

    // A failure raised while reporting still ends the run (and starts a requested rerun).
    std::exception_ptr reportFailure;
    try {
        if (!failure) {
            failures_ = 0;
            if (moreToDo)
                rerunRequested_ = true;
            if (onSuccess_)
                onSuccess_();
        } else {
            if (onError_)
                onError_(failure);
            const bool retry = _shouldRetry(failure);
            qCWarning(lcSync).noquote() << "sync run failed:" << describe(failure)
                                        << (retry ? "(retrying later)" : "(not retried)");
            if (retry)
                _scheduleRetry();
        }
    } catch (...) {
        reportFailure = std::current_exception();
    }
    running_ = false;
    // The rerun goes through schedule(), which cancels a retry armed just above. The listener is
    // then told of the new run and sees no idle state in between.
    if (rerunRequested_ && !disposed_) {
        rerunRequested_ = false;
        schedule();
    } else if (onStateChanged_) {
        onStateChanged_();
    }
    if (reportFailure)
        std::rethrow_exception(reportFailure);
}

void SyncController::_scheduleRetry()
{
    if (disposed_)
        return;
    // The cap stops the count growing without end; the delay has already reached its maximum at 7
    // failures.
    failures_ = std::min(failures_ + 1, maxCountedFailures);
    timer_->start(retryDelay(failures_), [this] { schedule(); });
}

std::chrono::milliseconds SyncController::retryDelay(int failures)
{
    const int doublings = std::clamp(failures - 1, 0, 30);
    // Failure 4 gives 5 s << 3 = 40 s; failure 7 would give 320 s and is cut to 300 s. Zero or
    // less counts as the first failure.
    const long long delay = baseDelay.count() << std::min(doublings, 16);
    return std::chrono::milliseconds(std::min<long long>(delay, maxDelay.count()));
}

bool SyncController::_shouldRetry(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const TransportFailure &) {
        return true;
    } catch (const ApiException &error) {
        return error.statusCode() == 429 || error.statusCode() >= 500;
    } catch (...) {
        return false;
    }
}

} // namespace mnemara
