/*
 * Moves accounts between the `users` table and the User struct, builds the JSON records sent out
 * from that struct, and applies partial profile edits to it. Reading, inserting and updating share
 * one column order, which ties the functions here together. Optional members keep "not chosen"
 * apart from a chosen value, in the row as in the JSON, where they become null. applyProfilePatch
 * changes the struct in memory; the edit is stored once a caller hands that struct to updateUser.
 */
#include "users.h"

#include "domain/scheduler.h"
#include "http_error.h"

#include <QRegularExpression>

#include <algorithm>

namespace mnemara::server {

namespace {

// The order is a contract: readUser takes columns by index, userValues binds them by position, and
// updateUser numbers its assignments to match. A new column goes at the end, together with its
// index, its value and a placeholder in both statements; one put in the middle shifts those after
// it.
constexpr const char *userColumns =
    "id, email, role, lang, sr_algorithm, fsrs_w, theme, seed_color, dynamic_color, contrast, banned, "
    "banned_reason, created_at, last_login_at, fsrs_fit";

// Indexes count from 0 but placeholders from 1, so `banned` is column 10 here and $11 in the
// statements.
User readUser(const SqlRow &row)
{
    User user;
    user.id = row.text(0);
    user.email = row.text(1);
    user.role = row.text(2);
    user.lang = row.optionalText(3);
    user.srAlgorithm = row.text(4);
    user.fsrsWeights = row.optionalText(5);
    user.theme = row.optionalText(6);
    user.seedColor = row.optionalText(7);
    // NULL leaves the member none, which is not the same as a stored 0, read as false.
    if (const auto flag = row.optionalInteger(8))
        user.dynamicColor = *flag != 0;
    user.contrast = row.optionalText(9);
    user.banned = row.integer(10) != 0;
    user.bannedReason = row.optionalText(11);
    user.createdAt = row.text(12);
    user.lastLoginAt = row.optionalText(13);
    user.fsrsFit = row.optionalText(14);
    return user;
}

// The user's columns in the order of userColumns, as $1…$15.
std::vector<SqlValue> userValues(const User &user)
{
    // updateUser binds this same list, which is why its WHERE uses $1 and its assignments start at
    // $2.
    return {SqlSession::value(user.id),       SqlSession::value(user.email),        SqlSession::value(user.role),
            SqlSession::value(user.lang),     SqlSession::value(user.srAlgorithm),  SqlSession::value(user.fsrsWeights),
            SqlSession::value(user.theme),    SqlSession::value(user.seedColor),    SqlSession::value(user.dynamicColor),
            SqlSession::value(user.contrast), SqlSession::value(user.banned),       SqlSession::value(user.bannedReason),
            SqlSession::value(user.createdAt), SqlSession::value(user.lastLoginAt), SqlSession::value(user.fsrsFit)};
}

// One allowed text out of a fixed set.
QString oneOf(const Json &value, const char *member, std::initializer_list<const char *> allowed)
{
    // The match is exact, so "Dark" is refused where "dark" is allowed. A value that is not text,
    // null included, ends in the same error.
    if (value.is_string()) {
        for (const char *candidate : allowed)
            if (value.get<std::string>() == candidate)
                return QString::fromUtf8(candidate);
    }
    throw badRequest(std::string("invalid ") + member);
}

} // namespace

std::optional<User> findUser(SqlSession &db, const QString &id)
{
    return db.query(std::string("SELECT ") + userColumns + " FROM users WHERE id = $1", id).single(readUser);
}

std::optional<User> findUserByEmail(SqlSession &db, const QString &email)
{
    return db.query(std::string("SELECT ") + userColumns + " FROM users WHERE email = $1", email).single(readUser);
}

void insertUser(SqlSession &db, const User &user)
{
    db.execute(std::string("INSERT INTO users (") + userColumns
                   + ") VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, $15)",
               userValues(user));
}

// Writes the whole struct over the row, not just what changed. Start from a freshly read User: a
// member left at its default, or read before another change to the row, replaces what is stored.
void updateUser(SqlSession &db, const User &user)
{
    db.execute("UPDATE users SET email = $2, role = $3, lang = $4, sr_algorithm = $5, fsrs_w = $6, theme = $7, "
               "seed_color = $8, dynamic_color = $9, contrast = $10, banned = $11, banned_reason = $12, "
               "created_at = $13, last_login_at = $14, fsrs_fit = $15 WHERE id = $1",
               userValues(user));
}

Json userJson(const User &user)
{
    Json json = Json::object();
    json["id"] = toStd(user.id);
    json["email"] = toStd(user.email);
    json["role"] = toStd(user.role);
    json["lang"] = textOrNull(user.lang);
    json["sr_algorithm"] = toStd(user.srAlgorithm);
    // Parsed so that the client gets an array rather than quoted text. Stored text that does not
    // parse is sent as null, just like no weights.
    json["fsrs_w"] = user.fsrsWeights ? parseJson(*user.fsrsWeights).value_or(Json(nullptr)) : Json(nullptr);
    json["fsrs_fit"] = user.fsrsFit ? parseJson(*user.fsrsFit).value_or(Json(nullptr)) : Json(nullptr);
    json["theme"] = textOrNull(user.theme);
    json["seed_color"] = textOrNull(user.seedColor);
    json["dynamic_color"] = user.dynamicColor ? Json(*user.dynamicColor) : Json(nullptr);
    json["contrast"] = textOrNull(user.contrast);
    json["created_at"] = toStd(user.createdAt);
    json["last_login_at"] = textOrNull(user.lastLoginAt);
    return json;
}

Json adminUserJson(const User &user)
{
    Json json = userJson(user);
    json["banned"] = user.banned;
    json["banned_reason"] = textOrNull(user.bannedReason);
    return json;
}

// Members take effect as they are met, and a throw undoes nothing: {"lang": "ru", "theme": "blue"}
// sets the language, then throws. A caller must not store the struct after a failure.
void applyProfilePatch(User &user, const Json &patch)
{
    static const QRegularExpression hexColour(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
    for (const auto &[member, value] : patch.items()) {
        if (member == "theme") {
            user.theme = oneOf(value, "theme", {"system", "light", "dark"});
        } else if (member == "contrast") {
            user.contrast = oneOf(value, "contrast", {"standard", "medium", "high"});
        } else if (member == "lang") {
            user.lang = oneOf(value, "lang", {"en", "ru"});
        } else if (member == "sr_algorithm") {
            user.srAlgorithm = oneOf(value, "sr_algorithm", {"sm2", "fsrs"});
        } else if (member == "seed_color") {
            // The empty text means "the default preset" and is kept as such, so that other
            // devices reset to the default too.
            const QString seed = value.is_string() ? toQString(value.get<std::string>()) : QString();
            // The type is tested again because a value that is not text became an empty `seed`
            // above, which would otherwise pass as the default preset.
            if (!value.is_string() || (!seed.isEmpty() && !hexColour.match(seed).hasMatch()))
                throw badRequest("invalid seed_color");
            // One spelling per colour: "#a1b2c3" is kept as "#A1B2C3".
            user.seedColor = seed.toUpper();
        } else if (member == "dynamic_color") {
            if (!value.is_boolean())
                throw badRequest("invalid dynamic_color");
            user.dynamicColor = value.get<bool>();
        } else if (member == "fsrs_w") {
            // Fitted on the server or set by tools; the app sends null to return to the
            // built-in ones. What a fit measured no longer describes weights set otherwise.
            user.fsrsFit.reset();
            // The one member that accepts null; the others refuse it.
            if (value.is_null()) {
                user.fsrsWeights.reset();
            } else {
                // The parse serves as a check here; what is kept is the JSON text of the value
                // received.
                if (!parseFsrsWeights(value))
                    throw badRequest("invalid fsrs_w");
                user.fsrsWeights = toQString(value.dump());
            }
        } else {
            // Email, role and the ban have no branch above, so a patch naming them ends here.
            throw badRequest("unknown member " + member);
        }
    }
}

} // namespace mnemara::server
