#pragma once

#include "json/json.h"
#include "server_context.h"
#include "users.h"

#include <functional>

namespace mnemara::server {

// The actor of audit events that the server's own configuration causes (the --admin grant).
inline const QString serverActor = QStringLiteral("server");

// Appends one event to the audit log.
void recordAuditEvent(SqlSession &db, const char *action, const QString &actorId, const QString &targetId,
                      const Json &before, const Json &after, const QString &at);

// How many administrators are not banned.
std::int64_t activeAdmins(SqlSession &db);

// The administrators' console: users, bans, roles, deletion, the audit log and figures.
// Every call answers 403 to a caller who is not an administrator; no action may be aimed
// at the caller or leave the server without an active administrator (409).
class AdminService {
public:
    AdminService(ServerContext &context, std::function<void(const QStringList &fileNames)> discardFiles);

    Json users(const User &caller, const std::string &limit, const std::string &skip, const std::string &search);
    Json user(const User &caller, const QString &id);
    Json ban(const User &caller, const QString &id, const Json &body);
    Json unban(const User &caller, const QString &id);
    Json setRole(const User &caller, const QString &id, const Json &body);
    void deleteUser(const User &caller, const QString &id);
    Json audit(const User &caller, const std::string &limit, const std::string &cursor);
    Json stats(const User &caller);

private:
    // Runs a change of one user in one transaction with its audit event.
    Json _change(const User &caller, const QString &id, const char *action,
                 const std::function<std::pair<Json, Json>(SqlSession &, User &)> &change);

    ServerContext &context_;
    std::function<void(const QStringList &)> discardFiles_;
};

} // namespace mnemara::server
