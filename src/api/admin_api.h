#pragma once

#include "json/json.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace mnemara {

// The account server's administration endpoints, as the administration state uses them.
// `ApiClient` is the real one; the screenshot mode answers from a small made-up account.
// Failures arrive as the API client's exceptions (ApiException with the server's status).
class AdminApi {
public:
    virtual ~AdminApi() = default;

    // {"users": [...], "total": n}: 50 users from `skip`, filtered by a part of the e-mail.
    virtual QCoro::Task<Json> adminUsers(std::optional<QString> search, qint64 skip) = 0;
    virtual QCoro::Task<Json> adminUser(QString userId) = 0;
    virtual QCoro::Task<Json> adminBan(QString userId, QString reason) = 0;
    virtual QCoro::Task<Json> adminUnban(QString userId) = 0;
    virtual QCoro::Task<Json> adminSetRole(QString userId, QString role) = 0;
    virtual QCoro::Task<> adminDeleteUser(QString userId) = 0;
    // {"events": [...], "next_cursor": text, "has_more": bool}; an empty cursor is the start.
    virtual QCoro::Task<Json> adminAudit(QString cursor) = 0;
    virtual QCoro::Task<Json> adminStats() = 0;
};

} // namespace mnemara
