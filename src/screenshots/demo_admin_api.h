#pragma once

#include "api/admin_api.h"

#include <vector>

namespace mnemara {

// A made-up account server for the screenshot mode's administration pages: a handful of
// users (the demo user among the administrators, one banned), statistics in the millions
// and an audit log with every kind of event. Actions change the users it holds.
class DemoAdminApi : public AdminApi {
public:
    DemoAdminApi();

    QCoro::Task<Json> adminUsers(std::optional<QString> search, qint64 skip) override;
    QCoro::Task<Json> adminUser(QString userId) override;
    QCoro::Task<Json> adminBan(QString userId, QString reason) override;
    QCoro::Task<Json> adminUnban(QString userId) override;
    QCoro::Task<Json> adminSetRole(QString userId, QString role) override;
    QCoro::Task<> adminDeleteUser(QString userId) override;
    QCoro::Task<Json> adminAudit(QString cursor) override;
    QCoro::Task<Json> adminStats() override;

private:
    // The user with this id; an ApiException 404 when there is none.
    Json &user(const QString &userId);

    std::vector<Json> users_;
};

} // namespace mnemara
