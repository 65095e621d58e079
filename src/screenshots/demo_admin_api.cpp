/*
 * Answers the administration calls from memory. The constructor fills users_, and the list, lookup
 * and change calls all work on that one vector, so a ban, a role change or a deletion shows in the
 * next answer about users. Calls that name a user find the entry through user(), which turns an
 * unknown id into a 404; banning, changing a role and deleting first refuse the caller's own id
 * with a 409. The audit log and the statistics are fixed and read nothing from users_.
 */
#include "screenshots/demo_admin_api.h"

#include "api/api_errors.h"

#include <algorithm>

namespace mnemara {

namespace {

// The screenshot mode's signed-in user, an administrator.
constexpr const char *callerId = "demo";

Json demoUser(const char *id, const char *email, const char *role, const char *createdAt, const char *lastLoginAt)
{
    Json user{{"id", id}, {"email", email}, {"role", role}, {"banned", false}, {"created_at", createdAt}};
    // A null time leaves the key out instead of storing a null, as for e0b5d9 below.
    if (lastLoginAt)
        user["last_login_at"] = lastLoginAt;
    return user;
}

} // namespace

DemoAdminApi::DemoAdminApi()
{
    users_ = {
        demoUser(callerId, "ann@example.org", "admin", "2026-01-05T08:12:00Z", "2026-12-15T09:30:00Z"),
        demoUser("b7f1c2", "boris.petrov@example.org", "user", "2026-02-11T17:40:00Z", "2026-12-14T21:05:00Z"),
        demoUser("c93a0e", "chen.wei@example.org", "admin", "2026-03-02T10:00:00Z", "2026-12-13T07:45:00Z"),
        demoUser("d41e77", "dmitri@example.org", "user", "2026-04-19T12:30:00Z", "2026-11-02T18:20:00Z"),
        demoUser("e0b5d9", "elena.garcia@example.org", "user", "2026-06-23T15:15:00Z", nullptr),
        demoUser("f62c18", "farida@example.org", "user", "2026-09-08T09:05:00Z", "2026-12-15T06:55:00Z"),
        demoUser("a8d3f4", "george.m@example.org", "user", "2026-11-30T19:50:00Z", "2026-12-01T08:00:00Z"),
    };
    // Chosen by position: index 3 is d41e77, whose ban the audit log records with the same reason.
    // Reordering the list above has to move these two lines along.
    users_[3]["banned"] = true;
    users_[3]["banned_reason"] = "Spam in shared decks";
}

// Answers are copies: QCoro's co_return moves from a non-const lvalue, which would empty the
// stored user.
Json &DemoAdminApi::user(const QString &userId)
{
    const std::string id = toStd(userId);
    const auto it = std::find_if(users_.begin(), users_.end(), [&](const Json &user) { return user["id"] == id; });
    if (it == users_.end())
        throw ApiException(404, QStringLiteral("user not found"));
    // Refers into users_, so it holds only until an element is added or erased.
    return *it;
}

QCoro::Task<Json> DemoAdminApi::adminUsers(std::optional<QString> search, qint64 skip)
{
    Json page = Json::array();
    qint64 matching = 0;
    for (const Json &user : users_) {
        if (search && !toQString(user["email"].get<std::string>()).contains(*search, Qt::CaseInsensitive))
            continue;
        // Both skip and the page limit count matches, not stored users, and counting goes on past
        // the page. With all seven users matching and skip 5, the page holds the last two while
        // total is still 7.
        if (matching >= skip && matching < skip + 50)
            page.push_back(user);
        ++matching;
    }
    co_return Json{{"users", page}, {"total", matching}};
}

QCoro::Task<Json> DemoAdminApi::adminUser(QString userId)
{
    co_return Json(user(userId));
}

QCoro::Task<Json> DemoAdminApi::adminBan(QString userId, QString reason)
{
    // Tested before the lookup, so the caller's own entry is never touched.
    if (userId == QLatin1String(callerId))
        throw ApiException(409, QStringLiteral("cannot ban yourself"));
    Json &target = user(userId);
    target["banned"] = true;
    target["banned_reason"] = toStd(reason);
    co_return Json(target);
}

QCoro::Task<Json> DemoAdminApi::adminUnban(QString userId)
{
    Json &target = user(userId);
    target["banned"] = false;
    // The key goes with its value; erasing an absent key does nothing, so a user who is not banned
    // can be passed too.
    target.erase("banned_reason");
    co_return Json(target);
}

QCoro::Task<Json> DemoAdminApi::adminSetRole(QString userId, QString role)
{
    if (userId == QLatin1String(callerId))
        throw ApiException(409, QStringLiteral("cannot change your own role"));
    Json &target = user(userId);
    target["role"] = toStd(role);
    co_return Json(target);
}

QCoro::Task<> DemoAdminApi::adminDeleteUser(QString userId)
{
    if (userId == QLatin1String(callerId))
        throw ApiException(409, QStringLiteral("cannot delete yourself"));
    // Called only for its 404: the erase below would pass over an unknown id without a word.
    user(userId);
    std::erase_if(users_, [&](const Json &user) { return user["id"] == toStd(userId); });
    co_return;
}

QCoro::Task<Json> DemoAdminApi::adminAudit(QString cursor)
{
    // Newest first, four to a page.
    static const Json events = Json::parse(R"([
        {"action": "delete", "actor_user_id": "demo", "target_user_id": "0f9e21", "created_at": "2026-12-14T19:12:00Z"},
        {"action": "unban", "actor_user_id": "demo", "target_user_id": "b7f1c2", "created_at": "2026-12-09T08:30:00Z"},
        {"action": "ban", "actor_user_id": "c93a0e", "target_user_id": "d41e77",
         "before": {}, "after": {"banned_reason": "Spam in shared decks"}, "created_at": "2026-12-03T16:45:00Z"},
        {"action": "set_role", "actor_user_id": "demo", "target_user_id": "c93a0e",
         "before": {"role": "user"}, "after": {"role": "admin"}, "created_at": "2026-12-01T10:02:00Z"},
        {"action": "ban", "actor_user_id": "demo", "target_user_id": "b7f1c2",
         "before": {}, "after": {"banned_reason": "Shared another user's code"}, "created_at": "2026-11-20T13:10:00Z"},
        {"action": "set_role", "actor_user_id": "demo", "target_user_id": "demo",
         "before": {"role": "user"}, "after": {"role": "admin"}, "created_at": "2026-01-05T08:15:00Z"}
    ])");
    constexpr std::size_t perPage = 4;
    // The cursor is the index of the next event as decimal text, and text that is not a number
    // reads as 0, the newest page. The clamp gives a cursor past the end an empty page.
    const std::size_t from = std::min<std::size_t>(cursor.toULongLong(), events.size());
    const std::size_t to = std::min(from + perPage, events.size());
    Json page = Json::array();
    for (std::size_t i = from; i < to; ++i)
        page.push_back(events[i]);
    // With six events the first page takes 0 to 3 and hands out "4"; from there the end is 6, so
    // nothing more follows.
    const bool more = to < events.size();
    co_return Json{{"events", page}, {"next_cursor", more ? std::to_string(to) : ""}, {"has_more", more}};
}

QCoro::Task<Json> DemoAdminApi::adminStats()
{
    co_return Json{{"users", 1234},           {"admins", 2},          {"banned", 1},
                   {"decks", 5873},           {"cards", 1234567},     {"due_cards", 48210},
                   {"reviews", 9876543},      {"reviews_last_24h", 15230},
                   {"reviews_last_7d", 104882}, {"new_users_last_7d", 57}};
}

} // namespace mnemara
