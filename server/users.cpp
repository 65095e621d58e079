#include "users.h"

#include "domain/scheduler.h"
#include "sqlite/statement_helpers.h"
#include "http_error.h"

#include <QRegularExpression>

#include <algorithm>

namespace mnemara::server {

namespace {

constexpr const char *userColumns =
    "id, email, role, lang, sr_algorithm, fsrs_w, theme, seed_color, dynamic_color, contrast, banned, "
    "banned_reason, created_at, last_login_at, fsrs_fit";

User readUser(Statement &row)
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

Statement &bindUser(Statement &statement, const User &user)
{
    statement.bindAll(user.id, user.email, user.role, user.lang, user.srAlgorithm, user.fsrsWeights, user.theme,
                      user.seedColor);
    if (user.dynamicColor)
        statement.bind(9, *user.dynamicColor);
    else
        statement.bindNull(9);
    return statement.bind(10, user.contrast)
        .bind(11, user.banned)
        .bind(12, user.bannedReason)
        .bind(13, user.createdAt)
        .bind(14, user.lastLoginAt)
        .bind(15, user.fsrsFit);
}

// One allowed text out of a fixed set.
QString oneOf(const Json &value, const char *member, std::initializer_list<const char *> allowed)
{
    if (value.is_string()) {
        for (const char *candidate : allowed)
            if (value.get<std::string>() == candidate)
                return QString::fromUtf8(candidate);
    }
    throw badRequest(std::string("invalid ") + member);
}

} // namespace

std::optional<User> findUser(SqliteConnection &db, const QString &id)
{
    auto &statement = db.prepare(std::string("SELECT ") + userColumns + " FROM users WHERE id = ?");
    statement.bindAll(id);
    return sql::single(statement, readUser);
}

std::optional<User> findUserByEmail(SqliteConnection &db, const QString &email)
{
    auto &statement = db.prepare(std::string("SELECT ") + userColumns + " FROM users WHERE email = ?");
    statement.bindAll(email);
    return sql::single(statement, readUser);
}

void insertUser(SqliteConnection &db, const User &user)
{
    bindUser(db.prepare(std::string("INSERT INTO users (") + userColumns
                        + ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
             user)
        .run();
}

void updateUser(SqliteConnection &db, const User &user)
{
    bindUser(db.prepare("UPDATE users SET id = ?1, email = ?2, role = ?3, lang = ?4, sr_algorithm = ?5, "
                        "fsrs_w = ?6, theme = ?7, seed_color = ?8, dynamic_color = ?9, contrast = ?10, "
                        "banned = ?11, banned_reason = ?12, created_at = ?13, last_login_at = ?14, fsrs_fit = ?15 "
                        "WHERE id = ?1"),
             user)
        .run();
}

Json userJson(const User &user)
{
    Json json = Json::object();
    json["id"] = toStd(user.id);
    json["email"] = toStd(user.email);
    json["role"] = toStd(user.role);
    json["lang"] = textOrNull(user.lang);
    json["sr_algorithm"] = toStd(user.srAlgorithm);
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
            if (!value.is_string() || (!seed.isEmpty() && !hexColour.match(seed).hasMatch()))
                throw badRequest("invalid seed_color");
            user.seedColor = seed.toUpper();
        } else if (member == "dynamic_color") {
            if (!value.is_boolean())
                throw badRequest("invalid dynamic_color");
            user.dynamicColor = value.get<bool>();
        } else if (member == "fsrs_w") {
            // Fitted on the server or set by tools; the app sends null to return to the
            // built-in ones. What a fit measured no longer describes weights set otherwise.
            user.fsrsFit.reset();
            if (value.is_null()) {
                user.fsrsWeights.reset();
            } else {
                if (!parseFsrsWeights(value))
                    throw badRequest("invalid fsrs_w");
                user.fsrsWeights = toQString(value.dump());
            }
        } else {
            throw badRequest("unknown member " + member);
        }
    }
}

} // namespace mnemara::server
