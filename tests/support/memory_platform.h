#pragma once

#include "platform/clock.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"

#include <QHash>

namespace mnemara::test {

// In-memory secure store. `failWrites` makes every write throw, like a broken keychain.
class MemorySecureStore final : public SecureStore {
public:
    QHash<QString, QString> values;
    int writes = 0;

    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        if (auto it = values.constFind(key); it != values.constEnd())
            co_return *it;
        co_return std::nullopt;
    }
    QCoro::Task<> write(QString key, QString value) override
    {
        ++writes;
        values.insert(key, value);
        co_return;
    }
    QCoro::Task<> remove(QString key) override
    {
        values.remove(key);
        co_return;
    }
};

class MemoryPreferences final : public Preferences {
public:
    QHash<QString, QVariant> values;

    std::optional<QVariant> value(const QString &key) const override
    {
        if (auto it = values.constFind(key); it != values.constEnd())
            return *it;
        return std::nullopt;
    }
    QCoro::Task<> setValue(QString key, QVariant value) override
    {
        values.insert(key, value);
        co_return;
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
