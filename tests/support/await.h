#pragma once

#include "platform/lifetime.h"

#include <QCoroTask>
#include <QEventLoop>
#include <QString>
#include <QTest>
#include <QTimer>

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

namespace mnemara::test {

// Runs the event loop until the task finishes and returns its result, rethrowing its
// error. (QCoro::waitFor never returns when the task throws.) A task that has not
// finished after `limitMs` fails the test instead of hanging it.
template <typename T>
T await(QCoro::Task<T> task, int limitMs = 30'000)
{
    QEventLoop loop;
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
    std::exception_ptr error;
    bool done = false;
    auto runner = [&]() -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await task;
                result.emplace(true);
            } else {
                result.emplace(co_await task);
            }
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto running = runner();
    if (!done) {
        QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (!done)
        throw std::runtime_error("the task did not finish in time");
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*result);
}

// How a task ended whose object the test destroys while it runs: "gone" when it noticed
// (ObjectGone), "done" or "failed" when it went on as if nothing happened, empty while it
// has not ended.
struct Outcome {
    QString ended;
};

template <typename T>
std::shared_ptr<Outcome> observe(QCoro::Task<T> task)
{
    auto outcome = std::make_shared<Outcome>();
    auto runner = [](QCoro::Task<T> running, std::shared_ptr<Outcome> into) -> QCoro::Task<> {
        try {
            co_await running;
            into->ended = QStringLiteral("done");
        } catch (const ObjectGone &) {
            into->ended = QStringLiteral("gone");
        } catch (...) {
            into->ended = QStringLiteral("failed");
        }
    };
    auto started = runner(std::move(task), outcome);
    return outcome;
}

// Runs the event loop until the observed task ends, at most `limitMs`.
inline bool waitForEnd(const std::shared_ptr<Outcome> &outcome, int limitMs = 5'000)
{
    return QTest::qWaitFor([&] { return !outcome->ended.isEmpty(); }, limitMs);
}

} // namespace mnemara::test
