#pragma once

#include "json/json.h"
#include "now_and_then.h"
#include "rate_window.h"
#include "server_context.h"
#include "server_limits.h"
#include "users.h"

#include <functional>
#include <optional>

namespace mnemara::server {

struct AuthSettings {
    QString adminEmail;  // made an administrator when created (or when none is left); empty for none
    // False when the code could not be sent: the request then fails (503) instead of
    // answering as if the person would get a code.
    std::function<bool(const QString &email, const QString &code)> deliverCode;
    SignInLimits limits;
    ContentLimits content;
};

// E-mail one-time codes, token pairs and the bearer check.
//
// Codes, refresh tokens and access tokens are stored only as hashes. Each sign-in starts
// a session (a token family); every refresh uses up its refresh token and hands out the
// next one, and presenting a used one again revokes the whole session, unless it comes
// back once within a minute of its first use: then the answer to a refresh was lost and the
// client is retrying. A refresh token starts with its session's id, so a used one is still
// known for its session after its record was purged.
class AuthService {
public:
    static constexpr int codeLifetimeSeconds = 10 * 60;
    static constexpr int maxWrongCodes = 5;
    static constexpr int accessLifetimeSeconds = 15 * 60;
    static constexpr qint64 refreshLifetimeSeconds = 60LL * 24 * 3600;
    // A used refresh token presented again this soon after its first use is a retry, not a theft.
    static constexpr int reuseGraceSeconds = 60;
    static constexpr int maxDeviceNameLength = 200;
    // Used and expired tokens and expired codes are deleted this often.
    static constexpr int purgeIntervalSeconds = 3600;

    AuthService(ServerContext &context, AuthSettings settings);

    // `peer`: the client's network address, for the limits per client.
    void requestCode(const Json &body, const std::string &peer);
    Json verifyCode(const Json &body, const std::string &peer);
    Json refresh(const Json &body);
    void logout(const Json &body);

    // The user of a bearer header; HttpError 401 for a missing, unknown or expired token,
    // 403 for a banned user.
    User authenticate(const std::string &authorization);

private:
    Json _issueTokens(SqlSession &db, const User &user, const QString &sessionId);
    QString _codeHash(const QString &email, const QString &code) const;
    // Seconds until another code may be mailed to `email`; none when one may now.
    std::optional<qint64> _mailWait(SqlSession &db, const QString &email, const QDateTime &now) const;
    void _purgeNowAndThen(const QDateTime &now);

    ServerContext &context_;
    AuthSettings settings_;
    RateWindow codeRequestsByPeer_;
    RateWindow wrongCodesByPeer_;
    RateWindow codesMailed_;
    NowAndThen purge_{purgeIntervalSeconds};
};

} // namespace mnemara::server
