/*
 * Carries out what administrators ask for: listing users, banning, changing roles, deleting
 * accounts, and reading the audit log and the totals. Each public call first ends with 403 for a
 * caller without the role, then works inside one store transaction. Ban, unban and role changes
 * share _change, which loads the user, lets a callback edit it, saves it and writes the audit
 * event together. Deletion goes its own way, because rows in many tables and files on disk have to
 * go as well. Errors leave as HTTP exceptions thrown from the checks.
 */
#include "admin_service.h"

#include "crypto.h"
#include "http_error.h"
#include "sessions.h"

#include <QDateTime>

namespace mnemara::server {

namespace {

void requireAdmin(const User &caller)
{
    if (!caller.isAdmin())
        throw forbidden("administrator access required");
}

// Query numbers never cause an error here. With the limit's range of 1 to 200 and fallback 50,
// "500" gives 200, "-3" gives 1, and "abc" or an empty text gives 50; a number too large for an
// int does not parse and gives the fallback as well, not the upper bound.
int clampedNumber(const std::string &text, int fallback, int low, int high)
{
    bool ok = false;
    const int value = QString::fromStdString(text).toInt(&ok);
    return ok ? std::clamp(value, low, high) : fallback;
}

// Called inside the caller's transaction, so the 404 is decided on the same view of the data as
// the work that follows.
User existingUser(SqlSession &db, const QString &id)
{
    auto user = findUser(db, id);
    if (!user)
        throw notFound("user not found");
    return *user;
}

// Actions that take rights away must not hit the caller or the last active administrator.
void refuseSelfOrLastAdmin(SqlSession &db, const User &caller, const User &target)
{
    if (target.id == caller.id)
        throw conflict("administrators cannot act on themselves");
    // The count is taken only when the target is an active administrator, since others do not
    // change it. If two administrators demote each other, the first transaction counts 2 and
    // passes; the second then counts 1 and ends with 409.
    if (target.isAdmin() && !target.banned && activeAdmins(db) <= 1)
        throw conflict("the last active administrator must stay");
}

std::int64_t count(SqlSession &db, const char *sql, const QString &bound = {})
{
    // A null string means that the statement has no parameter; an empty but non-null string is
    // still bound. Statements with $1 must therefore be given a non-null value.
    return (bound.isNull() ? db.query(sql) : db.query(sql, bound)).integerOrZero();
}

// Makes the search text match literally: 50%_a becomes %50\%\_a%. The backslash is doubled first,
// otherwise the backslashes added for % and _ would be doubled too. An empty search gives %%,
// which matches every address.
QString likePattern(const QString &text)
{
    QString escaped = text;
    escaped.replace(u'\\', QStringLiteral("\\\\")).replace(u'%', QStringLiteral("\\%")).replace(u'_', QStringLiteral("\\_"));
    return u'%' + escaped + u'%';
}

// A snapshot for the audit log. Callers take it once before and once after editing the user, so it
// must copy the values at the moment of the call.
Json banState(const User &user)
{
    Json json = Json::object();
    json["banned"] = user.banned;
    json["banned_reason"] = textOrNull(user.bannedReason);
    return json;
}

Json roleState(const User &user)
{
    Json json = Json::object();
    json["role"] = toStd(user.role);
    return json;
}

} // namespace

// Writes through the caller's session, so the event belongs to the same transaction as the change
// it describes. Both states are stored as JSON text, which audit() parses again.
void recordAuditEvent(SqlSession &db, const char *action, const QString &actorId, const QString &targetId,
                      const Json &before, const Json &after, const QString &at)
{
    db.execute("INSERT INTO audit_events (id, action, actor_user_id, target_user_id, before_json, after_json, "
               "created_at) VALUES ($1, $2, $3, $4, $5, $6, $7)",
               randomUuid(), QString::fromUtf8(action), actorId, targetId, toQString(before.dump()),
               toQString(after.dump()), at);
}

// Rows are selected and counted here instead of with COUNT(*), because PostgreSQL does not allow
// row locks on an aggregate. The order by id makes concurrent callers lock the rows in the same
// sequence, so they wait for each other and do not deadlock.
std::int64_t activeAdmins(SqlSession &db)
{
    // Their rows are held to the end: two administrators taking each other's rights at the
    // same moment count one after the other, and the second finds one left.
    return db.query("SELECT id FROM users WHERE role = 'admin' AND banned = 0 ORDER BY id" + db.forUpdate()).size();
}

AdminService::AdminService(ServerContext &context, std::function<void(const QStringList &)> discardFiles)
    : context_(context), discardFiles_(std::move(discardFiles))
{
}

Json AdminService::users(const User &caller, const std::string &limitText, const std::string &skipText,
                         const std::string &search)
{
    requireAdmin(caller);
    const int limit = clampedNumber(limitText, 50, 1, 200);
    const int skip = clampedNumber(skipText, 0, 0, std::numeric_limits<int>::max());
    const QString pattern = likePattern(QString::fromStdString(search).trimmed().toLower());
    // The page and the total come from one transaction. The id breaks ties between users created
    // at the same moment, so that pages neither repeat nor skip one of them while the data stays
    // the same.
    return context_.store.transaction([&](SqlSession &db) {
        // Addresses are kept in lower case and the pattern is too: LIKE compares them alike on
        // both databases (SQLite ignores ASCII case, PostgreSQL's "C" texts do not).
        const auto ids = db.query("SELECT id FROM users WHERE email LIKE $1 ESCAPE '\\' ORDER BY created_at, id "
                                  "LIMIT $2 OFFSET $3",
                                  pattern, limit, skip)
                             .collect([](const SqlRow &row) { return row.text(0); });
        Json users = Json::array();
        for (const QString &id : ids)
            users.push_back(adminUserJson(existingUser(db, id)));
        Json answer = Json::object();
        answer["users"] = std::move(users);
        // Counts all matches, not the page: with 120 matches, skip 100 and limit 50, the answer
        // has 20 users and a total of 120.
        answer["total"] = count(db, "SELECT COUNT(*) FROM users WHERE email LIKE $1 ESCAPE '\\'", pattern);
        answer["skip"] = skip;
        answer["limit"] = limit;
        return answer;
    });
}

Json AdminService::user(const User &caller, const QString &id)
{
    requireAdmin(caller);
    return context_.store.transaction([&](SqlSession &db) {
        Json json = adminUserJson(existingUser(db, id));
        json["decks"] = count(db, "SELECT COUNT(*) FROM decks WHERE user_id = $1", id);
        json["cards"] = count(db, "SELECT COUNT(*) FROM cards WHERE user_id = $1", id);
        json["reviews"] = count(db, "SELECT COUNT(*) FROM reviews WHERE user_id = $1", id);
        return json;
    });
}

// The callback edits the User it is given in place and returns the states before and after. It
// runs before anything is saved here, so a refusal thrown from it skips both the update and the
// audit event.
Json AdminService::_change(const User &caller, const QString &id, const char *action,
                           const std::function<std::pair<Json, Json>(SqlSession &, User &)> &change)
{
    requireAdmin(caller);
    // The user's lock: a change of their own profile meanwhile is not overwritten.
    return context_.store.userTransaction(id, [&](SqlSession &db) {
        User target = existingUser(db, id);
        const auto [before, after] = change(db, target);
        updateUser(db, target);
        recordAuditEvent(db, action, caller.id, id, before, after, context_.timestamp());
        return adminUserJson(target);
    });
}

Json AdminService::ban(const User &caller, const QString &id, const Json &body)
{
    // The length is measured after trimming, as the trimmed text is what gets stored; blanks
    // around a reason of 500 characters do no harm.
    const auto reason = textMember(body, "reason");
    if (!reason || reason->trimmed().size() > 500)
        throw badRequest("reason must be text of at most 500 characters");
    return _change(caller, id, "ban", [&](SqlSession &db, User &target) {
        refuseSelfOrLastAdmin(db, caller, target);
        const Json before = banState(target);
        // Banning a user who is already banned goes through: it replaces the reason, and the old
        // one remains in the event's before state.
        target.banned = true;
        target.bannedReason = reason->trimmed();
        return std::pair(before, banState(target));
    });
}

// Gives rights back and takes none, so it needs no check for the caller or the last administrator.
Json AdminService::unban(const User &caller, const QString &id)
{
    return _change(caller, id, "unban", [&](SqlSession &db, User &target) {
        // While the ban lasted, the user's tokens answered "account banned" (403), which is
        // how their apps learn of it; the unban lets them sign in again and ends the sessions
        // of before, so nothing taken while they were banned works again.
        revokeSessionsOf(db, target.id, context_.timestamp());
        const Json before = banState(target);
        target.banned = false;
        target.bannedReason.reset();
        return std::pair(before, banState(target));
    });
}

Json AdminService::setRole(const User &caller, const QString &id, const Json &body)
{
    const auto role = textMember(body, "role");
    if (!role || (*role != adminRole && *role != userRole))
        throw badRequest("role must be \"user\" or \"admin\"");
    return _change(caller, id, "set_role", [&](SqlSession &db, User &target) {
        // Taking the role away runs both checks. Granting it cannot lower the number of
        // administrators, so there only the caller is refused, and no rows are counted.
        if (*role != adminRole)
            refuseSelfOrLastAdmin(db, caller, target);
        else if (target.id == caller.id)
            throw conflict("administrators cannot act on themselves");
        const Json before = roleState(target);
        target.role = *role;
        return std::pair(before, roleState(target));
    });
}

// Removes the account's rows in one transaction and its files afterwards. The file names are
// collected first, because they stand in the media rows that the transaction deletes.
void AdminService::deleteUser(const User &caller, const QString &id)
{
    requireAdmin(caller);
    const auto files = context_.store.userTransaction(id, [&](SqlSession &db) {
        const User target = existingUser(db, id);
        refuseSelfOrLastAdmin(db, caller, target);
        const auto fileNames = db.query("SELECT file_name FROM media WHERE user_id = $1", id)
                                   .collect([](const SqlRow &row) { return row.text(0); });
        // Order matters at the top: the tokens are found through the sessions table, so they must
        // go before the sessions do.
        for (const char *sql : {
                 "DELETE FROM access_tokens WHERE session_id IN (SELECT id FROM sessions WHERE user_id = $1)",
                 "DELETE FROM refresh_tokens WHERE session_id IN (SELECT id FROM sessions WHERE user_id = $1)",
                 "DELETE FROM sessions WHERE user_id = $1",
                 "DELETE FROM decks WHERE user_id = $1",
                 "DELETE FROM cards WHERE user_id = $1",
                 "DELETE FROM tombstones WHERE user_id = $1",
                 "DELETE FROM changes WHERE user_id = $1",
                 "DELETE FROM applied_ops WHERE user_id = $1",
                 "DELETE FROM reviews WHERE user_id = $1",
                 "DELETE FROM review_removals WHERE user_id = $1",
                 "DELETE FROM media WHERE user_id = $1",
                 "DELETE FROM tts_jobs WHERE user_id = $1",
                 "DELETE FROM fsrs_fits WHERE user_id = $1",
                 "DELETE FROM users WHERE id = $1",
                 "DELETE FROM user_versions WHERE user_id = $1",
             })
            db.execute(sql, id);
        // Login codes are tied to the address and not to the user id, so they need the email read
        // before the user's row was deleted.
        db.execute("DELETE FROM login_codes WHERE email = $1", target.email);
        // The user's row is gone after this, so the event keeps the role and address to tell who
        // was deleted. The after state is an empty object.
        Json before = roleState(target);
        before["email"] = toStd(target.email);
        recordAuditEvent(db, "delete", caller.id, id, before, Json::object(), context_.timestamp());
        return QStringList(fileNames.begin(), fileNames.end());
    });
    // Runs once the transaction has returned: if it throws, the files are still there for the
    // media rows that name them. The callback may be empty.
    if (discardFiles_)
        discardFiles_(files);
}

// Pages backwards through the log. With limit 2 and events 9, 8 and 7, the first call reads all
// three, hands out 9 and 8 and answers has_more with next_cursor "8"; the next call asks for
// numbers below 8 and starts at 7.
Json AdminService::audit(const User &caller, const std::string &limitText, const std::string &cursorText)
{
    requireAdmin(caller);
    const int limit = clampedNumber(limitText, 50, 1, 200);
    bool ok = false;
    // An empty cursor does not parse either, so it is tested first and replaced by the largest
    // number, which starts at the newest event. Other text that is not a number gives 400.
    std::int64_t before = QString::fromStdString(cursorText).toLongLong(&ok);
    if (cursorText.empty())
        before = std::numeric_limits<std::int64_t>::max();
    else if (!ok)
        throw badRequest("invalid cursor");
    return context_.store.transaction([&](SqlSession &db) {
        // Newest first; the cursor is the sequence number of the last event handed out.
        auto rows = db.query("SELECT seq, id, action, actor_user_id, target_user_id, before_json, after_json, "
                             "created_at FROM audit_events WHERE seq < $1 ORDER BY seq DESC LIMIT $2",
                             before, std::int64_t(limit) + 1)
                        .collect([](const SqlRow &row) {
            Json event = Json::object();
            event["id"] = toStd(row.text(1));
            event["action"] = toStd(row.text(2));
            event["actor_user_id"] = toStd(row.text(3));
            event["target_user_id"] = toStd(row.text(4));
            // Stored text that does not parse as JSON shows as an empty object, so one such row
            // does not fail the whole page.
            event["before"] = parseJson(row.text(5)).value_or(Json::object());
            event["after"] = parseJson(row.text(6)).value_or(Json::object());
            event["created_at"] = toStd(row.text(7));
            return std::pair(row.integer(0), event);
        });
        // The query asked for one row more than the limit; its presence tells that another page
        // exists, and it is dropped before the answer is built.
        const bool hasMore = rows.size() > std::size_t(limit);
        if (hasMore)
            rows.resize(std::size_t(limit));
        Json events = Json::array();
        for (auto &[seq, event] : rows)
            events.push_back(std::move(event));
        Json answer = Json::object();
        answer["events"] = std::move(events);
        // The last page carries a cursor too, and it is empty only when no event was found.
        // Clients should stop on has_more, not on the cursor.
        answer["next_cursor"] = rows.empty() ? std::string() : std::to_string(rows.back().first);
        answer["has_more"] = hasMore;
        return answer;
    });
}

Json AdminService::stats(const User &caller)
{
    requireAdmin(caller);
    // The clock is read once, so the day and the week are measured back from the same instant that
    // decides which cards are due.
    const QDateTime now = context_.now();
    const QString nowText = formatTimestamp(now);
    const QString dayAgo = formatTimestamp(now.addDays(-1));
    const QString weekAgo = formatTimestamp(now.addDays(-7));
    return context_.store.transaction([&](SqlSession &db) {
        Json answer = Json::object();
        answer["users"] = count(db, "SELECT COUNT(*) FROM users");
        // Banned administrators are included here, unlike in activeAdmins(), so this figure can be
        // higher than the one that guards the last administrator.
        answer["admins"] = count(db, "SELECT COUNT(*) FROM users WHERE role = 'admin'");
        answer["banned"] = count(db, "SELECT COUNT(*) FROM users WHERE banned = 1");
        answer["decks"] = count(db, "SELECT COUNT(*) FROM decks");
        answer["cards"] = count(db, "SELECT COUNT(*) FROM cards");
        answer["due_cards"] = count(db, "SELECT COUNT(*) FROM cards WHERE due <= $1", nowText);
        answer["reviews"] = count(db, "SELECT COUNT(*) FROM reviews");
        answer["reviews_last_24h"] = count(db, "SELECT COUNT(*) FROM reviews WHERE received_at >= $1", dayAgo);
        answer["reviews_last_7d"] = count(db, "SELECT COUNT(*) FROM reviews WHERE received_at >= $1", weekAgo);
        answer["new_users_last_7d"] = count(db, "SELECT COUNT(*) FROM users WHERE created_at >= $1", weekAgo);
        return answer;
    });
}

} // namespace mnemara::server
