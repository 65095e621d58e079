#include "auth_service.h"

#include "admin_service.h"
#include "crypto.h"
#include "db/statement_helpers.h"
#include "http_error.h"
#include "request_fields.h"

#include <optional>

namespace mnemara::server {

namespace {

struct StoredCode {
    QString hash;
    QString expiresAt;
    std::int64_t failedAttempts;
};

struct RefreshRecord {
    QString sessionId;
    QString expiresAt;
    std::optional<QString> usedAt;
    std::optional<QString> revokedAt;
    QString userId;
};

void revokeSession(SqliteConnection &db, const QString &sessionId, const QString &now)
{
    db.prepare("UPDATE sessions SET revoked_at = ? WHERE id = ? AND revoked_at IS NULL").bindAll(now, sessionId).run();
    db.prepare("DELETE FROM access_tokens WHERE session_id = ?").bindAll(sessionId).run();
}

} // namespace

namespace {

constexpr qint64 limitWindowSeconds = 3600;
// The key of the limits that count everybody together.
const std::string everybody = "*";

} // namespace

AuthService::AuthService(ServerContext &context, AuthSettings settings)
    : context_(context),
      settings_(std::move(settings)),
      codeRequestsByPeer_(settings_.limits.codeRequestsPerPeer, limitWindowSeconds),
      wrongCodesByPeer_(settings_.limits.wrongCodesPerPeer, limitWindowSeconds),
      codeRequests_(settings_.limits.codeRequestsOverall, limitWindowSeconds),
      wrongCodes_(settings_.limits.wrongCodesOverall, limitWindowSeconds)
{
}

QString AuthService::_codeHash(const QString &email, const QString &code) const
{
    return hmacHex(context_.secret, QStringLiteral("login-code\n") + email + u'\n' + code);
}

void AuthService::requestCode(const Json &body, const std::string &peer)
{
    const auto email = normalizeEmail(requiredText(body, "email"));
    if (!email)
        throw badRequest("invalid email");
    const QDateTime now = context_.now();
    if (const auto wait = codeRequestsByPeer_.take(peer, now))
        throw tooManyRequests("too many code requests", *wait);
    if (const auto wait = codeRequests_.take(everybody, now))
        throw tooManyRequests("too many code requests", *wait);
    const QString code = randomDigits(6);
    // Every address gets the same answer, so the endpoint does not tell who is banned; a
    // banned one gets no code (verify-code refuses it as before).
    bool deliver = false;
    context_.store.transaction([&](SqliteConnection &db) {
        const QString windowStart = formatTimestamp(now.addSecs(-codeRequestWindowSeconds));
        db.prepare("DELETE FROM code_requests WHERE requested_at < ?").bindAll(windowStart).run();
        auto &recent = db.prepare("SELECT COUNT(*) FROM code_requests WHERE email = ?");
        recent.bindAll(*email);
        if (sql::integerOrZero(recent) >= maxCodeRequests)
            throw HttpError(429, "too many code requests");
        db.prepare("INSERT INTO code_requests (email, requested_at) VALUES (?, ?)")
            .bindAll(*email, formatTimestamp(now))
            .run();
        if (const auto user = findUserByEmail(db, *email); user && user->banned)
            return;
        deliver = true;
        // A new code replaces the previous one, with a fresh count of wrong tries.
        db.prepare("INSERT OR REPLACE INTO login_codes (email, code_hash, expires_at, failed_attempts) "
                   "VALUES (?, ?, ?, 0)")
            .bindAll(*email, _codeHash(*email, code), formatTimestamp(now.addSecs(codeLifetimeSeconds)))
            .run();
    });
    if (deliver && settings_.deliverCode)
        settings_.deliverCode(*email, code);
}

Json AuthService::verifyCode(const Json &body, const std::string &peer)
{
    const auto email = normalizeEmail(requiredText(body, "email"));
    const QString code = requiredText(body, "code").trimmed();
    const QString deviceId = requiredBoundedText(body, "device_id", settings_.content.idLength);
    const QString deviceName = requiredText(body, "device_name");
    if (deviceName.size() > maxDeviceNameLength)
        throw badRequest("device_name is too long");
    if (!email)
        throw badRequest("invalid email");
    // A client (or everybody) that sent too many wrong codes waits before any code is looked
    // at, the right one too: guesses spread over many addresses stay few.
    const QDateTime asked = context_.now();
    for (const auto &[window, key] : {std::pair{&wrongCodesByPeer_, peer}, std::pair{&wrongCodes_, everybody}})
        if (const auto wait = window->wait(key, asked))
            throw tooManyRequests("too many wrong codes", *wait);
    std::optional<HttpError> refusal;
    bool wrongCode = true;
    Json tokens = context_.store.transaction([&](SqliteConnection &db) -> Json {
        const QString now = context_.timestamp();
        auto &select = db.prepare("SELECT code_hash, expires_at, failed_attempts FROM login_codes WHERE email = ?");
        select.bindAll(*email);
        const auto stored = sql::single(select, [](Statement &row) {
            return StoredCode{row.text(0), row.text(1), row.integer(2)};
        });
        if (!stored || stored->expiresAt <= now) {
            refusal = unauthorized("invalid or expired code");
            return {};
        }
        if (!constantTimeEquals(stored->hash, _codeHash(*email, code))) {
            // The failed try is kept (the transaction commits); the fifth one ends the code.
            if (stored->failedAttempts + 1 >= maxWrongCodes)
                db.prepare("DELETE FROM login_codes WHERE email = ?").bindAll(*email).run();
            else
                db.prepare("UPDATE login_codes SET failed_attempts = failed_attempts + 1 WHERE email = ?")
                    .bindAll(*email)
                    .run();
            refusal = unauthorized("invalid or expired code");
            return {};
        }
        db.prepare("DELETE FROM login_codes WHERE email = ?").bindAll(*email).run();
        wrongCode = false;

        std::optional<User> user = findUserByEmail(db, *email);
        if (user && user->banned) {
            refusal = forbidden("account banned");
            return {};
        }
        const bool created = !user;
        if (created) {
            user = User{.id = randomUuid(), .email = *email, .createdAt = now};
            insertUser(db, *user);
        }
        // The configured address becomes an administrator when its account is created, or
        // when the server has no active administrator left; never again after another
        // administrator took the role away.
        if (!settings_.adminEmail.isEmpty() && *email == settings_.adminEmail && !user->isAdmin()
            && (created || activeAdmins(db) == 0)) {
            const Json before{{"role", toStd(user->role)}};
            user->role = adminRole;
            recordAuditEvent(db, "set_role", serverActor, user->id, before, Json{{"role", toStd(adminRole)}}, now);
        }
        user->lastLoginAt = now;
        updateUser(db, *user);

        const QString sessionId = randomUuid();
        db.prepare("INSERT INTO sessions (id, user_id, device_id, device_name, created_at) VALUES (?, ?, ?, ?, ?)")
            .bindAll(sessionId, user->id, deviceId, deviceName, now)
            .run();
        return _issueTokens(db, *user, sessionId);
    });
    if (wrongCode) {
        wrongCodesByPeer_.record(peer, asked);
        wrongCodes_.record(everybody, asked);
    }
    if (refusal)
        throw *refusal;
    return tokens;
}

Json AuthService::refresh(const Json &body)
{
    const QString presented = requiredText(body, "refresh_token");
    std::optional<HttpError> refusal;
    Json tokens = context_.store.transaction([&](SqliteConnection &db) -> Json {
        const QString now = context_.timestamp();
        auto &select = db.prepare("SELECT r.session_id, r.expires_at, r.used_at, s.revoked_at, s.user_id "
                                  "FROM refresh_tokens r JOIN sessions s ON s.id = r.session_id "
                                  "WHERE r.token_hash = ?");
        select.bindAll(sha256Hex(presented));
        const auto record = sql::single(select, [](Statement &row) {
            return RefreshRecord{row.text(0), row.text(1), row.optionalText(2), row.optionalText(3), row.text(4)};
        });
        if (!record || record->revokedAt || record->expiresAt <= now) {
            refusal = unauthorized("invalid refresh token");
            return {};
        }
        if (record->usedAt && *record->usedAt <= formatTimestamp(context_.now().addSecs(-reuseGraceSeconds))) {
            // A used token presented again means it leaked: end the whole session.
            revokeSession(db, record->sessionId, now);
            refusal = unauthorized("refresh token reused");
            return {};
        }
        // Presented again within the grace period, it is the same client retrying a refresh
        // whose answer was lost; it gets a new pair instead of losing its session. The pair
        // handed out before is superseded (its refresh token counts as used, so presenting it
        // later ends the session), so the session never has two live branches.
        if (record->usedAt) {
            db.prepare("UPDATE refresh_tokens SET used_at = ? WHERE session_id = ? AND used_at IS NULL")
                .bindAll(now, record->sessionId)
                .run();
            db.prepare("DELETE FROM access_tokens WHERE session_id = ?").bindAll(record->sessionId).run();
        }
        const auto user = findUser(db, record->userId);
        if (!user) {
            refusal = unauthorized("invalid refresh token");
            return {};
        }
        if (user->banned) {
            refusal = forbidden("account banned");
            return {};
        }
        db.prepare("UPDATE refresh_tokens SET used_at = ? WHERE token_hash = ?").bindAll(now, sha256Hex(presented)).run();
        return _issueTokens(db, *user, record->sessionId);
    });
    if (refusal)
        throw *refusal;
    return tokens;
}

void AuthService::logout(const Json &body)
{
    const QString presented = requiredText(body, "refresh_token");
    context_.store.transaction([&](SqliteConnection &db) {
        auto &select = db.prepare("SELECT session_id FROM refresh_tokens WHERE token_hash = ?");
        select.bindAll(sha256Hex(presented));
        if (const auto sessionId = sql::single(select, [](Statement &row) { return row.text(0); }))
            revokeSession(db, *sessionId, context_.timestamp());
    });
}

User AuthService::authenticate(const std::string &authorization)
{
    static const std::string scheme = "Bearer ";
    if (authorization.compare(0, scheme.size(), scheme) != 0 || authorization.size() == scheme.size())
        throw unauthorized("missing bearer token");
    const QString token = QString::fromUtf8(authorization.substr(scheme.size()));
    const auto user = context_.store.transaction([&](SqliteConnection &db) -> std::optional<User> {
        auto &select = db.prepare("SELECT s.user_id FROM access_tokens a JOIN sessions s ON s.id = a.session_id "
                                  "WHERE a.token_hash = ? AND a.expires_at > ? AND s.revoked_at IS NULL");
        select.bindAll(sha256Hex(token), context_.timestamp());
        const auto userId = sql::single(select, [](Statement &row) { return row.text(0); });
        return userId ? findUser(db, *userId) : std::nullopt;
    });
    if (!user)
        throw unauthorized("invalid or expired access token");
    if (user->banned)
        throw forbidden("account banned");
    return *user;
}

Json AuthService::_issueTokens(SqliteConnection &db, const User &user, const QString &sessionId)
{
    const QDateTime now = context_.now();
    const QString accessToken = randomToken();
    const QString refreshToken = randomToken();
    db.prepare("DELETE FROM access_tokens WHERE expires_at <= ?").bindAll(formatTimestamp(now)).run();
    db.prepare("INSERT INTO access_tokens (token_hash, session_id, expires_at) VALUES (?, ?, ?)")
        .bindAll(sha256Hex(accessToken), sessionId, formatTimestamp(now.addSecs(accessLifetimeSeconds)))
        .run();
    db.prepare("INSERT INTO refresh_tokens (token_hash, session_id, expires_at) VALUES (?, ?, ?)")
        .bindAll(sha256Hex(refreshToken), sessionId, formatTimestamp(now.addSecs(refreshLifetimeSeconds)))
        .run();
    Json tokens = Json::object();
    tokens["access_token"] = toStd(accessToken);
    tokens["refresh_token"] = toStd(refreshToken);
    tokens["token_type"] = "Bearer";
    tokens["expires_in"] = accessLifetimeSeconds;
    tokens["user"] = userJson(user);
    return tokens;
}

} // namespace mnemara::server
