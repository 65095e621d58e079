#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace mnemara {

// The counts and the sync state the navigation and the deck list show.
class AccountStatus : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("provided by ProductState")
    Q_PROPERTY(int dueCount READ dueCount NOTIFY dueCountChanged)
    Q_PROPERTY(int failedCount READ failedCount NOTIFY failedCountChanged)
    Q_PROPERTY(bool lastSyncFailed READ lastSyncFailed NOTIFY lastSyncFailedChanged)
    Q_PROPERTY(bool syncing READ syncing NOTIFY syncingChanged)

public:
    using QObject::QObject;

    int dueCount() const { return dueCount_; }   // 0 … 100
    int failedCount() const { return failedCount_; }
    bool lastSyncFailed() const { return lastSyncFailed_; }
    bool syncing() const { return syncing_; }

    void setDueCount(int count) { set(dueCount_, count, &AccountStatus::dueCountChanged); }
    void setFailedCount(int count) { set(failedCount_, count, &AccountStatus::failedCountChanged); }
    void setLastSyncFailed(bool failed) { set(lastSyncFailed_, failed, &AccountStatus::lastSyncFailedChanged); }
    void setSyncing(bool syncing) { set(syncing_, syncing, &AccountStatus::syncingChanged); }
    void reset()
    {
        setDueCount(0);
        setFailedCount(0);
        setLastSyncFailed(false);
    }

Q_SIGNALS:
    void dueCountChanged();
    void failedCountChanged();
    void lastSyncFailedChanged();
    void syncingChanged();

private:
    template <typename T>
    void set(T &field, T value, void (AccountStatus::*changed)())
    {
        if (field == value)
            return;
        field = value;
        Q_EMIT(this->*changed)();
    }

    int dueCount_ = 0;
    int failedCount_ = 0;
    bool lastSyncFailed_ = false;
    bool syncing_ = false;
};

} // namespace mnemara
