#pragma once

#include "sql_session.h"
#include "json/json.h"

#include <QString>

#include <optional>

namespace mnemara::server {

inline const QString adminRole = QStringLiteral("admin");
inline const QString userRole = QStringLiteral("user");

// One account. The preference members stay none until the user chooses them, so a first
// sign-in never overrides what a device had chosen before.
struct User {
    QString id;
    QString email;
    QString role = userRole;
    std::optional<QString> lang;
    QString srAlgorithm = QStringLiteral("sm2");
    std::optional<QString> fsrsWeights;  // JSON array text
    std::optional<QString> fsrsFit;      // what the last fit of the weights measured, JSON object text
    std::optional<QString> theme;
    std::optional<QString> seedColor;
    std::optional<bool> dynamicColor;
    std::optional<QString> contrast;
    bool banned = false;
    std::optional<QString> bannedReason;
    QString createdAt;
    std::optional<QString> lastLoginAt;

    bool isAdmin() const { return role == adminRole; }
};

std::optional<User> findUser(SqlSession &db, const QString &id);
std::optional<User> findUserByEmail(SqlSession &db, const QString &email);
void insertUser(SqlSession &db, const User &user);
void updateUser(SqlSession &db, const User &user);

// The record a user receives about themselves.
Json userJson(const User &user);
// The record administrators see: the same plus the ban.
Json adminUserJson(const User &user);

// Applies a partial profile update; throws HttpError 400 naming the first bad member.
void applyProfilePatch(User &user, const Json &patch);

} // namespace mnemara::server
