#pragma once

#include "json/json.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

namespace mnemara {

// A user as the administration endpoints describe one (a list entry or its detail).
class AdminUser {
    Q_GADGET
    QML_VALUE_TYPE(adminUser)
    Q_PROPERTY(bool valid READ valid CONSTANT)
    Q_PROPERTY(QString id MEMBER id CONSTANT)
    Q_PROPERTY(QString email MEMBER email CONSTANT)
    Q_PROPERTY(bool admin READ admin CONSTANT)
    Q_PROPERTY(bool banned MEMBER banned CONSTANT)
    Q_PROPERTY(QString bannedReason MEMBER bannedReason CONSTANT)
    Q_PROPERTY(QString createdAt READ createdAtText CONSTANT)
    Q_PROPERTY(QString lastLoginAt READ lastLoginAtText CONSTANT)
    Q_PROPERTY(QString initial READ initial CONSTANT)

public:
    static AdminUser fromJson(const Json &object);

    bool valid() const { return !id.isEmpty(); }
    bool admin() const { return role == QLatin1String("admin"); }
    // Time stamps as the screens show them ("—" when missing).
    QString createdAtText() const;
    QString lastLoginAtText() const;
    // The avatar's letter: the e-mail's first character in upper case, "?" without one.
    QString initial() const;
    bool operator==(const AdminUser &) const = default;

    QString id;
    QString email;
    QString role;
    bool banned = false;
    QString bannedReason;
    std::optional<QString> createdAt;
    std::optional<QString> lastLoginAt;
};

// One entry of the audit log, with what its row shows already read out.
struct AuditEvent {
    static AuditEvent fromJson(const Json &object);

    QString action;
    QString actor;
    QString target;
    QString roleChange;  // "user → admin" for a role change with both roles, else empty
    QString banReason;   // for a ban with a reason
    QString createdAt;   // as shown
};

// The server's statistics; absent numbers read as 0.
class AdminStats {
    Q_GADGET
    QML_VALUE_TYPE(adminStats)
    Q_PROPERTY(bool loaded MEMBER loaded CONSTANT)
    Q_PROPERTY(double users READ users CONSTANT)
    Q_PROPERTY(double admins READ admins CONSTANT)
    Q_PROPERTY(double banned READ banned CONSTANT)
    Q_PROPERTY(double decks READ decks CONSTANT)
    Q_PROPERTY(double cards READ cards CONSTANT)
    Q_PROPERTY(double dueCards READ dueCards CONSTANT)
    Q_PROPERTY(double reviews READ reviews CONSTANT)
    Q_PROPERTY(double reviewsLast24h READ reviewsLast24h CONSTANT)
    Q_PROPERTY(double reviewsLast7d READ reviewsLast7d CONSTANT)
    Q_PROPERTY(double newUsersLast7d READ newUsersLast7d CONSTANT)

public:
    static AdminStats fromJson(const Json &object);

    double users() const { return double(number("users")); }
    double admins() const { return double(number("admins")); }
    double banned() const { return double(number("banned")); }
    double decks() const { return double(number("decks")); }
    double cards() const { return double(number("cards")); }
    double dueCards() const { return double(number("due_cards")); }
    double reviews() const { return double(number("reviews")); }
    double reviewsLast24h() const { return double(number("reviews_last_24h")); }
    double reviewsLast7d() const { return double(number("reviews_last_7d")); }
    double newUsersLast7d() const { return double(number("new_users_last_7d")); }
    std::int64_t number(const char *name) const;

    bool loaded = false;
    Json answer;
};

// The rows of an answer's array member (none when it is absent or not an array).
template <typename Row>
std::vector<Row> rowsOf(const Json &answer, const char *member)
{
    std::vector<Row> rows;
    if (const auto it = answer.find(member); it != answer.end() && it->is_array())
        for (const Json &entry : *it)
            rows.push_back(Row::fromJson(entry));
    return rows;
}

} // namespace mnemara
