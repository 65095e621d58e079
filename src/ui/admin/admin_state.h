#pragma once

#include "platform/lifetime.h"
#include "ui/admin/admin_list_models.h"
#include "ui/admin/admin_rows.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace mnemara {

class AdminApi;

// What the administration screens show and do: the server's statistics, one page of the
// user list with its e-mail filter, the selected user, the audit log read page by page, and
// the actions on a user. Made when the administration page opens (loadAll at once) and
// disposed when it closes; afterwards nothing is announced.
//
// Answers that arrive late are dropped: a user's detail after another selection or action,
// a users page after a newer users request. A 403 answer turns the whole object into the
// access notice for good (`forbidden`); a 409 is the "conflict" error, anything else
// "generic". Data already loaded stays after a failure.
class AdminState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the administration page")
    Q_PROPERTY(bool forbidden READ forbidden NOTIFY forbiddenChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(mnemara::AdminStats stats READ stats NOTIFY statsChanged)
    Q_PROPERTY(mnemara::AdminUserListModel *users READ users CONSTANT)
    Q_PROPERTY(int total READ total NOTIFY pageChanged)
    Q_PROPERTY(int skip READ skip NOTIFY pageChanged)
    Q_PROPERTY(QString query READ query NOTIFY pageChanged)
    Q_PROPERTY(bool canGoBack READ canGoBack NOTIFY pageChanged)
    Q_PROPERTY(bool canGoOn READ canGoOn NOTIFY pageChanged)
    Q_PROPERTY(mnemara::AdminUser selected READ selected NOTIFY selectedChanged)
    Q_PROPERTY(mnemara::AuditEventModel *audit READ audit CONSTANT)
    Q_PROPERTY(bool auditHasMore READ auditHasMore NOTIFY auditChanged)

public:
    static constexpr int pageSize = 50;

    explicit AdminState(std::shared_ptr<AdminApi> api, QObject *parent = nullptr);
    ~AdminState() override;

    bool forbidden() const { return forbidden_; }
    // "", "conflict" or "generic".
    const QString &error() const { return error_; }
    bool busy() const { return running_ > 0; }
    const AdminStats &stats() const { return stats_; }
    AdminUserListModel *users() { return &users_; }
    int total() const { return int(total_); }
    int skip() const { return int(skip_); }
    const QString &query() const { return query_; }
    // From the page asked for last, so that quick clicks never step past either end.
    bool canGoBack() const { return _stepBase() >= 1; }
    bool canGoOn() const { return _stepBase() + pageSize < total_; }
    const AdminUser &selected() const { return selected_; }
    AuditEventModel *audit() { return &audit_; }
    bool auditHasMore() const { return auditHasMore_; }

    // Statistics, then the users page, then the audit log from its start.
    Q_INVOKABLE void loadAll();
    QCoro::Task<bool> loadStats();
    // A given query (trimmed) starts again from the first page; a given skip is kept ≥ 0.
    QCoro::Task<bool> loadUsers(std::optional<QString> query = std::nullopt, std::optional<qint64> toSkip = std::nullopt);
    Q_INVOKABLE void search(const QString &query);
    Q_INVOKABLE void nextPage();
    Q_INVOKABLE void prevPage();
    // The next page of the audit log; with `reset` the first one, which replaces what is
    // shown when it arrives.
    QCoro::Task<bool> loadAudit(bool reset = false);
    Q_INVOKABLE void loadMoreAudit();
    Q_INVOKABLE void select(const mnemara::AdminUser &user);
    QCoro::Task<bool> selectUser(AdminUser user);
    QCoro::Task<bool> ban(QString userId, QString reason);
    QCoro::Task<bool> unban(QString userId);
    QCoro::Task<bool> setRole(QString userId, QString role);
    QCoro::Task<bool> deleteUser(QString userId);
    // For the screens: the same actions, their outcome shown through `error`.
    Q_INVOKABLE void requestBan(const QString &userId, const QString &reason);
    Q_INVOKABLE void requestUnban(const QString &userId);
    // "user" for an administrator, "admin" for anyone else.
    Q_INVOKABLE void requestRoleChange(const mnemara::AdminUser &user);
    Q_INVOKABLE void requestDelete(const QString &userId);
    Q_INVOKABLE void dismissError();
    // Afterwards nothing runs and nothing is announced.
    void dispose();

Q_SIGNALS:
    void forbiddenChanged();
    void errorChanged();
    void busyChanged();
    void statsChanged();
    void pageChanged();
    void selectedChanged();
    void auditChanged();

private:
    using Call = std::function<QCoro::Task<>()>;
    using Action = std::function<QCoro::Task<Json>()>;
    QCoro::Task<bool> _guard(Call call);
    QCoro::Task<bool> _mutate(QString userId, Action action);
    // A guarded change to a user, then the same users page and the audit log again.
    QCoro::Task<bool> _changeUser(Call change);
    QCoro::Task<> _loadAll();
    QCoro::Task<> _fetchDetail(QString userId, int generation);
    void _setSelected(AdminUser user);
    void _setError(QString error);
    // Changes a member and announces it, unless it stays the same or the state is disposed.
    template <typename T>
    void _set(T &field, T value, void (AdminState::*changed)())
    {
        if (field == value || disposed_)
            return;
        field = std::move(value);
        Q_EMIT(this->*changed)();
    }

    std::shared_ptr<AdminApi> api_;
    bool forbidden_ = false;
    bool disposed_ = false;
    QString error_;
    int running_ = 0;
    AdminStats stats_;
    AdminUserListModel users_;
    qint64 total_ = 0;
    qint64 skip_ = 0;
    QString query_;
    // The page of the users request on its way, if any.
    struct ListPage {
        QString query;
        qint64 skip = 0;
    };
    std::optional<ListPage> pending_;
    qint64 _stepBase() const { return pending_ ? pending_->skip : skip_; }
    // Advanced by every users request: only the latest one's answer is applied.
    int listGeneration_ = 0;
    AdminUser selected_;
    // Advanced by every selection and action: a detail answer for an older one is dropped.
    int selectionGeneration_ = 0;
    AuditEventModel audit_;
    QString auditCursor_;
    bool auditHasMore_ = false;
    // Advanced by every audit request: "Load more" pressed twice appends one page.
    int auditGeneration_ = 0;
    Lifetime lifetime_;  // last
};

} // namespace mnemara
