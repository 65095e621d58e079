#pragma once

#include "platform/clock.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"

#include <QCoroTimer>
#include <QHash>

#include <chrono>
#include <stdexcept>

namespace mnemara::test {

// In-memory secure store. `failWrites` and `failRemovals` make those calls throw, like a
// broken keychain; `delay` makes every call wait on the event loop first, so that a test
// can destroy the caller meanwhile.
class MemorySecureStore final : public SecureStore {
public:
    QHash<QString, QString> values;
    int writes = 0;
    bool failWrites = false;
    bool failRemovals = false;
    std::chrono::milliseconds delay{0};

    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        if (delay.count() > 0) {
            auto pause = QCoro::sleepFor(delay);
            co_await pause;
        }
        if (auto it = values.constFind(key); it != values.constEnd())
            co_return *it;
        co_return std::nullopt;
    }
    QCoro::Task<> write(QString key, QString value) override
    {
        if (delay.count() > 0) {
            auto pause = QCoro::sleepFor(delay);
            co_await pause;
        }
        ++writes;
        if (failWrites)
            throw std::runtime_error("the credential store refused the write");
        values.insert(key, value);
    }
    QCoro::Task<> remove(QString key) override
    {
        if (delay.count() > 0) {
            auto pause = QCoro::sleepFor(delay);
            co_await pause;
        }
        if (failRemovals)
            throw std::runtime_error("the credential store refused the removal");
        values.remove(key);
    }
};

// In-memory preferences; `delay` makes writes wait on the event loop first.
class MemoryPreferences final : public Preferences {
public:
    QHash<QString, QVariant> values;
    std::chrono::milliseconds delay{0};

    std::optional<QVariant> value(const QString &key) const override
    {
        if (auto it = values.constFind(key); it != values.constEnd())
            return *it;
        return std::nullopt;
    }
    QCoro::Task<> setValue(QString key, QVariant value) override
    {
        if (delay.count() > 0) {
            auto pause = QCoro::sleepFor(delay);
            co_await pause;
        }
        values.insert(key, value);
    }
    QCoro::Task<> remove(QString key) override
    {
        values.remove(key);
        co_return;
    }
};

// A clock that stands still until the test moves it.
class ManualClock final : public Clock {
public:
    explicit ManualClock(QDateTime now = QDateTime(QDate(2024, 5, 1), QTime(9, 30), Qt::UTC)) : now_(now) {}
    QDateTime nowUtc() const override { return now_; }
    void set(QDateTime now) { now_ = now; }
    void advanceSeconds(qint64 seconds) { now_ = now_.addSecs(seconds); }

private:
    QDateTime now_;
};

} // namespace mnemara::test
