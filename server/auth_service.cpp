#include "auth_service.h"

#include "admin_service.h"
#include "client_address.h"
#include "domain/email_address.h"
#include "crypto.h"
#include "http_error.h"
#include "request_fields.h"
#include "sessions.h"

#include <iostream>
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
    bool retried;
    std::optional<QString> revokedAt;
    QString userId;
};

// The session a refresh token names before its first ".", as _issueTokens makes them.
QString sessionNamedBy(const QString &refreshToken)
{
    const qsizetype dot = refreshToken.indexOf(u'.');
    return dot > 0 ? refreshToken.left(dot) : QString();
}

// Whether an administrator deleted the account of `email`: its grant is not made again.
bool deletedByAnAdministrator(SqlSession &db, const QString &email)
{
    return db.query("SELECT COUNT(*) FROM audit_events WHERE action = 'delete' AND "
                        + db.jsonText("before_json", "email") + " = $1",
                    email)
               .integerOrZero()
           > 0;
}

constexpr qint64 limitWindowSeconds = 3600;
constexpr qint64 daySeconds = 24 * 3600;
// The key of the limit that counts everybody together.
const std::string everybody = "*";

} // namespace

AuthService::AuthService(ServerContext &context, AuthSettings settings)
    : context_(context),
      settings_(std::move(settings)),
      codeRequestsByPeer_("code requests", settings_.limits.codeRequestsPerPeer, limitWindowSeconds),
      wrongCodesByPeer_("wrong codes", settings_.limits.wrongCodesPerPeer, limitWindowSeconds),
      codesMailed_("codes mailed", settings_.limits.codeRequestsOverall, limitWindowSeconds)
{
}

QString AuthService::_codeHash(const QString &email, const QString &code) const
{
    return hmacHex(context_.secret, QStringLiteral("login-code\n") + email + u'\n' + code);
}

std::optional<qint64> AuthService::_mailWait(SqlSession &db, const QString &email, const QDateTime &now) const
{
    const auto requested = db.query("SELECT requested_at FROM code_requests WHERE email = $1 AND requested_at > $2 "
                                    "ORDER BY requested_at",
                                    email, formatTimestamp(now.addSecs(-daySeconds)))
                               .collect([](const SqlRow &row) { return row.text(0); });
    std::vector<qint64> mailed;  // seconds since the epoch, oldest first
    for (const QString &at : requested)
        if (const auto parsed = parseTimestamp(at))
            mailed.push_back(parsed->toSecsSinceEpoch());
    if (mailed.empty())
        return std::nullopt;
    const SignInLimits &limits = settings_.limits;
    const qint64 seconds = now.toSecsSinceEpoch();
    qint64 wait = 0;
    const auto count = qint64(mailed.size());
    if (count >= limits.codesPerAccountDay)
        wait = std::max(wait, mailed[std::size_t(count - limits.codesPerAccountDay)] + daySeconds - seconds);
    const auto lastHour = std::count_if(mailed.begin(), mailed.end(),
                                        [&](qint64 at) { return at > seconds - limitWindowSeconds; });
    if (lastHour >= limits.codesPerAccountHour)
        wait = std::max(wait, mailed[std::size_t(count - limits.codesPerAccountHour)] + limitWindowSeconds - seconds);
    if (const qint64 beyond = count - limits.codesBeforeBackOff; beyond >= 0)
        wait = std::max(wait, mailed.back() + (qint64(60) << std::min<qint64>(beyond, 20)) - seconds);
    if (wait <= 0)
        return std::nullopt;
    return wait;
}

void AuthService::requestCode(const Json &body, const std::string &peer)
{
    const auto email = normalizeEmail(requiredText(body, "email"));
    if (!email)
        throw badRequest("invalid email");
    const QDateTime now = context_.now();
    // Counted on its own: a request refused further on still counts against the client.
    if (const auto wait = context_.store.transaction(
            [&](SqlSession &db) { return codeRequestsByPeer_.take(db, clientKey(peer), now); }))
        throw tooManyRequests("too many code requests", *wait);
    const QString code = randomDigits(6);
    // Every address gets the same answer, so the endpoint does not tell who is banned; a
    // banned one gets no code (verify-code refuses it as before).
    bool deliver = false;
    _purgeNowAndThen(now);
    context_.store.transaction([&](SqlSession &db) {
        // The overall count first: its row makes requests take turns, so those for one
        // address, from any client and any server, read each other's before they are let
        // through (a refusal below gives the count back with the rest).
        if (const auto wait = codesMailed_.take(db, everybody, now))
            throw tooManyRequests("too many code requests", *wait);
        if (const auto wait = _mailWait(db, *email, now))
            throw tooManyRequests("too many code requests", *wait);
        db.execute("INSERT INTO code_requests (email, requested_at) VALUES ($1, $2)", *email, formatTimestamp(now));
        if (const auto user = findUserByEmail(db, *email); user && user->banned)
            return;
        deliver = true;
        // A new code replaces the previous one, with a fresh count of wrong tries.
        db.execute("INSERT INTO login_codes (email, code_hash, expires_at, failed_attempts) VALUES ($1, $2, $3, 0) "
                   "ON CONFLICT (email) DO UPDATE SET code_hash = excluded.code_hash, "
                   "expires_at = excluded.expires_at, failed_attempts = 0",
                   *email, _codeHash(*email, code), formatTimestamp(now.addSecs(codeLifetimeSeconds)));
    });
    if (deliver && settings_.deliverCode && !settings_.deliverCode(*email, code))
        throw HttpError(503, "the code could not be sent");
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
    // Each try counts against the client before the code is looked at, so that tries sent
    // at once cannot all pass the check; the right code gives its count back.
    const std::string client = clientKey(peer);
    if (const auto wait = context_.store.transaction(
            [&](SqlSession &db) { return wrongCodesByPeer_.take(db, client, context_.now()); }))
        throw tooManyRequests("too many wrong codes", *wait);
    std::optional<HttpError> refusal;
    bool wrongCode = true;
    Json tokens = context_.store.transaction([&](SqlSession &db) -> Json {
        const QString now = context_.timestamp();
        // The user's lock before the code's row, the order every unit of work on both takes
        // (an administrator's delete among them); read again under it, so that a profile
        // change meanwhile is not overwritten.
        std::optional<User> user = findUserByEmail(db, *email);
        if (user) {
            db.lockUser(user->id);
            user = findUser(db, user->id);
        }
        const auto stored =
            db.query("SELECT code_hash, expires_at, failed_attempts FROM login_codes WHERE email = $1" + db.forUpdate(),
                     *email)
                .single([](const SqlRow &row) { return StoredCode{row.text(0), row.text(1), row.integer(2)}; });
        if (!stored || stored->expiresAt <= now) {
            refusal = unauthorized("invalid or expired code");
            return {};
        }
        if (!constantTimeEquals(stored->hash, _codeHash(*email, code))) {
            // The failed try is kept (the transaction commits); the fifth one ends the code.
            if (stored->failedAttempts + 1 >= maxWrongCodes)
                db.execute("DELETE FROM login_codes WHERE email = $1", *email);
            else
                db.execute("UPDATE login_codes SET failed_attempts = failed_attempts + 1 WHERE email = $1", *email);
            refusal = unauthorized("invalid or expired code");
            return {};
        }
        db.execute("DELETE FROM login_codes WHERE email = $1", *email);
        wrongCode = false;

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
        // administrator took the role away or deleted the account.
        if (!settings_.adminEmail.isEmpty() && *email == settings_.adminEmail && !user->isAdmin()
            && (created || activeAdmins(db) == 0) && !deletedByAnAdministrator(db, *email)) {
            const Json before{{"role", toStd(user->role)}};
            user->role = adminRole;
            recordAuditEvent(db, "set_role", serverActor, user->id, before, Json{{"role", toStd(adminRole)}}, now);
        }
        user->lastLoginAt = now;
        updateUser(db, *user);

        const QString sessionId = randomUuid();
        db.execute("INSERT INTO sessions (id, user_id, device_id, device_name, created_at) VALUES ($1, $2, $3, $4, $5)",
                   sessionId, user->id, deviceId, deviceName, now);
        return _issueTokens(db, *user, sessionId);
    });
    if (!wrongCode) {
        try {
            context_.store.transaction([&](SqlSession &db) { wrongCodesByPeer_.giveBack(db, client); });
        } catch (const std::exception &error) {
            // The sign-in stands; the client's window keeps one try too many for an hour.
            std::cerr << "mnemara-server: giving back a code try: " << error.what() << std::endl;
        }
    }
    if (refusal)
        throw *refusal;
    return tokens;
}

Json AuthService::refresh(const Json &body)
{
    const QString presented = requiredText(body, "refresh_token");
    std::optional<HttpError> refusal;
    _purgeNowAndThen(context_.now());
    Json tokens = context_.store.transaction([&](SqlSession &db) -> Json {
        const QDateTime moment = context_.now();
        const QString now = formatTimestamp(moment);
        // The session's row, then the token's, are held to the end, in the order a revoke
        // takes them: two refreshes with one token (a retry racing its original on another
        // server) take turns, and the second sees the first's use.
        if (const QString session = sessionNamedBy(presented); !session.isEmpty())
            db.query("SELECT id FROM sessions WHERE id = $1" + db.forUpdate(), session);
        const auto record =
            db.query("SELECT r.session_id, r.expires_at, r.used_at, r.retried, s.revoked_at, s.user_id "
                     "FROM refresh_tokens r JOIN sessions s ON s.id = r.session_id WHERE r.token_hash = $1"
                         + db.forUpdate(),
                     sha256Hex(presented))
                .single([](const SqlRow &row) {
                    return RefreshRecord{row.text(0), row.text(1), row.optionalText(2), row.integer(3) != 0,
                                         row.optionalText(4), row.text(5)};
                });
        if (!record) {
            // A token of this session that is no longer stored was used and purged: it leaked.
            if (const QString session = sessionNamedBy(presented); !session.isEmpty())
                revokeSession(db, session, now);
            refusal = unauthorized("invalid refresh token");
            return {};
        }
        if (record->revokedAt || record->expiresAt <= now) {
            refusal = unauthorized("invalid refresh token");
            return {};
        }
        const bool retry = record->usedAt && !record->retried
                           && *record->usedAt > formatTimestamp(moment.addSecs(-reuseGraceSeconds));
        if (record->usedAt && !retry) {
            // A used token presented again means it leaked: end the whole session.
            revokeSession(db, record->sessionId, now);
            refusal = unauthorized("refresh token reused");
            return {};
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
        if (retry) {
            // The same client retrying a refresh whose answer was lost gets a new pair instead
            // of losing its session, once. The pair handed out before is superseded (its
            // refresh token counts as used and retried, so presenting it ends the session), so
            // the session never has two live branches. The grace runs from the first use.
            db.execute("UPDATE refresh_tokens SET used_at = $1, retried = 1 WHERE session_id = $2 AND used_at IS NULL",
                       now, record->sessionId);
            db.execute("DELETE FROM access_tokens WHERE session_id = $1", record->sessionId);
            db.execute("UPDATE refresh_tokens SET retried = 1 WHERE token_hash = $1", sha256Hex(presented));
        } else {
            db.execute("UPDATE refresh_tokens SET used_at = $1 WHERE token_hash = $2", now, sha256Hex(presented));
        }
        return _issueTokens(db, *user, record->sessionId);
    });
    if (refusal)
        throw *refusal;
    return tokens;
}

void AuthService::_purgeNowAndThen(const QDateTime &now)
{
    if (!purge_.due(now))
        return;
    const QString moment = formatTimestamp(now);
    // Each in a transaction of its own, never inside a request's: a purge holds the rows it
    // deletes, and a request waiting on one while holding another would deadlock with it.
    try {
        context_.store.transaction([&](SqlSession &db) {
            // A used refresh token is kept while it may come back as a retry; after that, its
            // session id (the token's prefix) is enough to know it for a leak.
            db.execute("DELETE FROM refresh_tokens WHERE expires_at <= $1 OR used_at <= $2", moment,
                       formatTimestamp(now.addSecs(-reuseGraceSeconds)));
        });
        context_.store.transaction(
            [&](SqlSession &db) { db.execute("DELETE FROM access_tokens WHERE expires_at <= $1", moment); });
        context_.store.transaction(
            [&](SqlSession &db) { db.execute("DELETE FROM login_codes WHERE expires_at <= $1", moment); });
        context_.store.transaction([&](SqlSession &db) {
            db.execute("DELETE FROM code_requests WHERE requested_at <= $1", formatTimestamp(now.addSecs(-daySeconds)));
        });
        for (const RateWindow *window : {&codeRequestsByPeer_, &wrongCodesByPeer_, &codesMailed_})
            context_.store.transaction([&](SqlSession &db) { window->forgetOld(db, now); });
    } catch (const std::exception &error) {
        // Left for the next purge; the request goes on.
        std::cerr << "mnemara-server: purging used sign-in records: " << error.what() << std::endl;
    }
}

void AuthService::logout(const Json &body)
{
    const QString presented = requiredText(body, "refresh_token");
    context_.store.transaction([&](SqlSession &db) {
        if (const auto sessionId = db.query("SELECT session_id FROM refresh_tokens WHERE token_hash = $1", sha256Hex(presented))
                                       .single([](const SqlRow &row) { return row.text(0); }))
            revokeSession(db, *sessionId, context_.timestamp());
    });
}

User AuthService::authenticate(const std::string &authorization)
{
    static const std::string scheme = "Bearer ";
    if (authorization.compare(0, scheme.size(), scheme) != 0 || authorization.size() == scheme.size())
        throw unauthorized("missing bearer token");
    const QString token = QString::fromUtf8(authorization.substr(scheme.size()));
    const auto user = context_.store.transaction([&](SqlSession &db) -> std::optional<User> {
        const auto userId = db.query("SELECT s.user_id FROM access_tokens a JOIN sessions s ON s.id = a.session_id "
                                     "WHERE a.token_hash = $1 AND a.expires_at > $2 AND s.revoked_at IS NULL",
                                     sha256Hex(token), context_.timestamp())
                                .single([](const SqlRow &row) { return row.text(0); });
        return userId ? findUser(db, *userId) : std::nullopt;
    });
    if (!user)
        throw unauthorized("invalid or expired access token");
    if (user->banned)
        throw forbidden("account banned");
    return *user;
}

Json AuthService::_issueTokens(SqlSession &db, const User &user, const QString &sessionId)
{
    const QDateTime now = context_.now();
    const QString accessToken = randomToken();
    const QString refreshToken = sessionId + u'.' + randomToken();
    db.execute("INSERT INTO access_tokens (token_hash, session_id, expires_at) VALUES ($1, $2, $3)",
               sha256Hex(accessToken), sessionId, formatTimestamp(now.addSecs(accessLifetimeSeconds)));
    db.execute("INSERT INTO refresh_tokens (token_hash, session_id, expires_at) VALUES ($1, $2, $3)",
               sha256Hex(refreshToken), sessionId, formatTimestamp(now.addSecs(refreshLifetimeSeconds)));
    Json tokens = Json::object();
    tokens["access_token"] = toStd(accessToken);
    tokens["refresh_token"] = toStd(refreshToken);
    tokens["token_type"] = "Bearer";
    tokens["expires_in"] = accessLifetimeSeconds;
    tokens["user"] = userJson(user);
    return tokens;
}

} // namespace mnemara::server
