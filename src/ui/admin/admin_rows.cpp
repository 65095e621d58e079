/*
 * Turns JSON from the administration endpoints into the values that the list models and QML read.
 * Absent members become empty or zero values rather than errors, so an incomplete answer still
 * gives a row. AdminUser keeps its raw time stamps and formats them when asked, while AuditEvent
 * stores text that is ready to show.
 */
#include "ui/admin/admin_rows.h"

#include "l10n/admin_format.h"

namespace mnemara {

AdminUser AdminUser::fromJson(const Json &object)
{
    AdminUser user;
    user.id = textMember(object, "id").value_or(QString());
    user.email = textMember(object, "email").value_or(QString());
    user.role = textMember(object, "role").value_or(QString());
    if (object.is_object())
        if (const auto it = object.find("banned"); it != object.end())
            user.banned = it->is_boolean() && it->get<bool>();
    user.bannedReason = textMember(object, "banned_reason").value_or(QString());
    user.createdAt = textMember(object, "created_at");
    user.lastLoginAt = textMember(object, "last_login_at");
    return user;
}

QString AdminUser::createdAtText() const
{
    return formatAdminTimestamp(createdAt);
}

QString AdminUser::lastLoginAtText() const
{
    return formatAdminTimestamp(lastLoginAt);
}

QString AdminUser::initial() const
{
    return email.isEmpty() ? QStringLiteral("?") : email.left(1).toUpper();
}

AuditEvent AuditEvent::fromJson(const Json &object)
{
    AuditEvent event;
    event.action = textMember(object, "action").value_or(QString());
    event.actor = textMember(object, "actor_user_id").value_or(QString());
    event.target = textMember(object, "target_user_id").value_or(QString());
    event.createdAt = formatAdminTimestamp(textMember(object, "created_at"));
    // Gives null for a missing member. contains comes first because operator[] on a const object
    // needs the key to exist.
    const auto member = [&](const char *name) { return object.is_object() && object.contains(name) ? object[name] : Json(); };
    const Json before = member("before"), after = member("after");
    if (event.action == QLatin1String("set_role") && before.is_object() && after.is_object())
        event.roleChange = textMember(before, "role").value_or(QString()) + QStringLiteral(" → ") +
                           textMember(after, "role").value_or(QString());
    // Other actions leave banReason empty, even if their "after" object holds a reason.
    if (event.action == QLatin1String("ban") && after.is_object())
        event.banReason = textMember(after, "banned_reason").value_or(QString());
    return event;
}

AdminStats AdminStats::fromJson(const Json &object)
{
    AdminStats stats;
    stats.loaded = true;
    // Anything but an object is replaced by an empty one, so each number then reads as 0 although
    // loaded is true.
    stats.answer = object.is_object() ? object : Json::object();
    return stats;
}

std::int64_t AdminStats::number(const char *name) const
{
    const auto it = answer.find(name);
    // A member of another type, such as the text "12", also reads as 0.
    return it != answer.end() && it->is_number() ? truncatedInteger(*it) : 0;
}

} // namespace mnemara
