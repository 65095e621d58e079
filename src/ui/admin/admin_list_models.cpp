/*
 * Feeds two flat lists to QML: users, set a page at a time, and audit events, which grow by
 * appending. User updates go through applyRows of the base class, while the audit model announces
 * its own row changes around each change to its vector. In both, data picks a field by role, and
 * roleNames gives the names that delegates bind to.
 */
#include "ui/admin/admin_list_models.h"

namespace mnemara {

int AdminUserListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(users_.size());
}

QVariant AdminUserListModel::data(const QModelIndex &index, int role) const
{
    // isValid already rules out negative rows; the size check covers an index kept from a longer
    // page.
    if (!index.isValid() || index.row() >= int(users_.size()))
        return {};
    const AdminUser &user = users_[std::size_t(index.row())];
    switch (role) {
    case IdRole: return user.id;
    case EmailRole: return user.email;
    case AdminRole: return user.admin();
    case BannedRole: return user.banned;
    case UserRole: return QVariant::fromValue(user);
    default: return {};
    }
}

QHash<int, QByteArray> AdminUserListModel::roleNames() const
{
    return {{IdRole, "userId"}, {EmailRole, "email"}, {AdminRole, "admin"}, {BannedRole, "banned"}, {UserRole, "user"}};
}

void AdminUserListModel::setUsers(std::vector<AdminUser> users)
{
    // The id is the key and the comparison covers all fields, so a user who has just been banned
    // has the same key but compares unequal.
    applyRows(users_, std::move(users), [](const AdminUser &u) { return u.id; }, std::equal_to<AdminUser>());
}

std::optional<AdminUser> AdminUserListModel::user(const QString &id) const
{
    for (const AdminUser &user : users_)
        if (user.id == id)
            return user;
    return std::nullopt;
}

AuditEventModel::AuditEventModel(QObject *parent) : QAbstractListModel(parent)
{
    // Both signals are emitted after the vector has changed, so a countChanged handler reads the
    // new count, and append and clear need not emit it themselves.
    connect(this, &QAbstractItemModel::rowsInserted, this, &AuditEventModel::countChanged);
    connect(this, &QAbstractItemModel::rowsRemoved, this, &AuditEventModel::countChanged);
}

int AuditEventModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant AuditEventModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= count())
        return {};
    const AuditEvent &event = events_[std::size_t(index.row())];
    switch (role) {
    case ActionRole: return event.action;
    case ActorRole: return event.actor;
    case TargetRole: return event.target;
    case RoleChangeRole: return event.roleChange;
    case BanReasonRole: return event.banReason;
    case CreatedAtRole: return event.createdAt;
    default: return {};
    }
}

QHash<int, QByteArray> AuditEventModel::roleNames() const
{
    return {{ActionRole, "eventAction"},    {ActorRole, "actor"},         {TargetRole, "target"},
            {RoleChangeRole, "roleChange"}, {BanReasonRole, "banReason"}, {CreatedAtRole, "createdAt"}};
}

void AuditEventModel::clear()
{
    // An empty list would give the range 0 to -1, which beginRemoveRows does not accept.
    if (events_.empty())
        return;
    beginRemoveRows({}, 0, count() - 1);
    events_.clear();
    endRemoveRows();
}

void AuditEventModel::append(std::vector<AuditEvent> events)
{
    if (events.empty())
        return;
    // The last row is inclusive: 50 events present and 25 new ones give rows 50 to 74.
    beginInsertRows({}, count(), count() + int(events.size()) - 1);
    events_.insert(events_.end(), std::make_move_iterator(events.begin()), std::make_move_iterator(events.end()));
    endInsertRows();
}

} // namespace mnemara
