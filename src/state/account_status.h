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
    // A long pull's progress: card changes pulled and of how many; both 0 while none is
    // known (a short sync, or a server that does not say), and again when the sync ends.
    Q_PROPERTY(int syncPulled READ syncPulled NOTIFY syncProgressChanged)
    Q_PROPERTY(int syncTotal READ syncTotal NOTIFY syncProgressChanged)

public:
    using QObject::QObject;

    int dueCount() const { return dueCount_; }   // 0 … 100
    int failedCount() const { return failedCount_; }
    bool lastSyncFailed() const { return lastSyncFailed_; }
    bool syncing() const { return syncing_; }
    int syncPulled() const { return syncPulled_; }
    int syncTotal() const { return syncTotal_; }

    void setDueCount(int count) { set(dueCount_, count, &AccountStatus::dueCountChanged); }
    void setFailedCount(int count) { set(failedCount_, count, &AccountStatus::failedCountChanged); }
    void setLastSyncFailed(bool failed) { set(lastSyncFailed_, failed, &AccountStatus::lastSyncFailedChanged); }
    void setSyncing(bool syncing)
    {
        set(syncing_, syncing, &AccountStatus::syncingChanged);
        if (!syncing)
            setSyncProgress(0, 0);
    }
    void setSyncProgress(int pulled, int total)
    {
        if (pulled == syncPulled_ && total == syncTotal_)
            return;
        syncPulled_ = pulled;
        syncTotal_ = total;
        Q_EMIT syncProgressChanged();
    }
    void reset()
    {
        setDueCount(0);
        setFailedCount(0);
        setLastSyncFailed(false);
        setSyncProgress(0, 0);
    }

Q_SIGNALS:
    void dueCountChanged();
    void failedCountChanged();
    void lastSyncFailedChanged();
    void syncingChanged();
    void syncProgressChanged();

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
    int syncPulled_ = 0;
    int syncTotal_ = 0;
};

} // namespace mnemara
