/*
 * Declares the list models behind the administration screens, one for users and one for audit
 * events. Each owns its rows in a vector that outside code can change only through setUsers, or
 * through append and clear, so that attached views can be told. QML reads the rows through roles
 * and cannot create the models itself.
 */
#pragma once

#include "ui/admin/admin_rows.h"
#include "state/keyed_list_model.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace mnemara {

// One page of users, in the server's order.
class AdminUserListModel : public mnemara::KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("provided by AdminState")

public:
    // Numbered after Qt::UserRole to stay clear of Qt's own roles. The UserRole listed here is
    // this model's role for the whole AdminUser, not Qt::UserRole.
    enum Role { IdRole = Qt::UserRole + 1, EmailRole, AdminRole, BannedRole, UserRole };

    using KeyedListModel::KeyedListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setUsers(std::vector<AdminUser> users);
    const std::vector<AdminUser> &users() const { return users_; }
    // The first user of the page with this id.
    std::optional<AdminUser> user(const QString &id) const;

private:
    std::vector<AdminUser> users_;
};

// The audit events read so far, oldest request first; pages are appended.
class AuditEventModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("provided by AdminState")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { ActionRole = Qt::UserRole + 1, ActorRole, TargetRole, RoleChangeRole, BanReasonRole, CreatedAtRole };

    explicit AuditEventModel(QObject *parent = nullptr);

    int count() const { return int(events_.size()); }
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void clear();
    void append(std::vector<AuditEvent> events);
    // Refers to the live vector: append and clear can invalidate iterators and element references
    // taken from it.
    const std::vector<AuditEvent> &events() const { return events_; }

Q_SIGNALS:
    void countChanged();

private:
    std::vector<AuditEvent> events_;
};

} // namespace mnemara
