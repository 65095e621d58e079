/*
 * Holds the identity of the signed-in user and runs the steps that change it: one-time-code
 * sign-in, restore, sign-out and the device id. requestCode and verify check their input and then
 * run the network part through _guard, which keeps busy_ and turns an exception into error_. A
 * sign-in or restore fills the identity through _installUser, while sign-out and a refused session
 * empty it through _forgetUser. Neither of those two notifies, so their callers emit changed
 * afterwards. Coroutines that touch members after a wait watch the object's lifetime and check it
 * first, since the object may be destroyed meanwhile.
 */
#include "state/auth_state.h"

#include "api/api_client.h"
#include "domain/email_address.h"
#include "platform/detached.h"
#include "platform/platform_io.h"
#include "platform/secure_store.h"
#include "platform/uuid_source.h"

#include <QCoroFuture>
#include <QPromise>
#include <QRegularExpression>

namespace mnemara {

namespace {

// Sign-out removes only the profile; the device id belongs to the installation and outlives a
// change of user.
const QString profileKey = QStringLiteral("user_profile");
const QString deviceIdKey = QStringLiteral("device_id");

// Rethrows the stored exception so that the catch clauses can sort it by type; API errors are then
// sorted by status. A 503 becomes ServerUnavailable, while a 404 matches no test and becomes
// Unknown.
AuthState::Error errorFor(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const ApiException &e) {
        const int status = e.statusCode();
        if (status == 400 || status == 422)
            return AuthState::Error::InvalidEmail;
        if (status == 401 || status == 403)
            return AuthState::Error::CodeRejected;
        if (status == 429)
            return AuthState::Error::TooManyRequests;
        if (status >= 500)
            return AuthState::Error::ServerUnavailable;
        return AuthState::Error::Unknown;
    } catch (const TransportFailure &) {
        return AuthState::Error::Network;
    } catch (const ConfigurationFailure &) {
        return AuthState::Error::Unknown;
    } catch (...) {
        return AuthState::Error::Unknown;
    }
}

} // namespace

AuthState::AuthState(std::shared_ptr<ApiClient> api, std::shared_ptr<SecureStore> secureStore,
                     std::shared_ptr<UuidSource> uuids, QObject *parent)
    : QObject(parent), api_(std::move(api)), secureStore_(std::move(secureStore)), uuids_(std::move(uuids))
{
    // Connected before the restore starts, as the task runs at once, up to its first real wait,
    // inside this constructor.
    connect(api_.get(), &ApiClient::sessionRefused, this, &AuthState::_onSessionRefused);
    runDetached(restore());
}

void AuthState::_onSessionRefused()
{
    // The restore reports its own refusal; a refusal later strands a signed-in user: every
    // request would fail. The user signs in again; the account's rows stay on this device
    // (they are keyed by the user id), unlike an explicit sign-out.
    if (restoring_ || !signedIn())
        return;
    _forgetUser();
    error_ = Error::RestoreFailed;
    Q_EMIT changed();
}

AuthState::~AuthState() = default;

// A malformed address is reported without a request and without turning busy.
QCoro::Task<> AuthState::requestCode(QString email)
{
    const std::optional<QString> address = normalizeEmail(email);
    if (!address) {
        error_ = Error::InvalidEmail;
        Q_EMIT changed();
        co_return;
    }
    const QString normalized = *address;
    // The lambda is itself a coroutine, and its captures live in the closure, not in the
    // coroutine's frame. _guard holds the closure in a by-value parameter until the work ends,
    // which keeps them valid across the waits.
    auto guarded = _guard([this, normalized]() -> QCoro::Task<> {
        const auto alive = lifetime_.watch();
        auto sent = api_->requestCode(normalized);
        co_await sent;
        alive.check();
        // Stored only once the request went through, so a failed one keeps the earlier address.
        // The address alone signs nobody in: signedIn() needs the id too.
        email_ = normalized;
        codeSent_ = true;
    });
    co_await guarded;
}

QCoro::Task<> AuthState::verify(QString code)
{
    // Applied after trimming: " 123456 " passes, "123 456" and "12345" do not.
    static const QRegularExpression pattern(QStringLiteral(R"(^\d{6,10}$)"));
    const QString trimmed = code.trimmed();
    if (!pattern.match(trimmed).hasMatch()) {
        error_ = Error::InvalidCode;
        Q_EMIT changed();
        co_return;
    }
    auto guarded = _guard([this, trimmed]() -> QCoro::Task<> {
        const auto alive = lifetime_.watch();
        auto loading = deviceId();
        const QString device = co_await loading;
        alive.check();
        auto verified = api_->verifyCode(email(), trimmed, device, deviceDescription());
        const AuthTokens tokens = co_await verified;
        alive.check();
        auto installed = _installUser(tokens.user);
        co_await installed;
        alive.check();
        // Reached only on success; after a rejected code codeSent_ stays true and another code can
        // be entered.
        codeSent_ = false;
    });
    co_await guarded;
}

void AuthState::changeEmail()
{
    codeSent_ = false;
    error_.reset();
    Q_EMIT changed();
}

void AuthState::submitEmail(const QString &email)
{
    runDetached(requestCode(email));
}

void AuthState::submitCode(const QString &code)
{
    runDetached(verify(code));
}

// Emits changed twice: at the start with busy set and the old error gone, at the end with the
// outcome. A failure of the action ends up in error_ and is not rethrown, so awaiting callers must
// read error() to learn of it.
QCoro::Task<> AuthState::_guard(std::function<QCoro::Task<>()> action)
{
    const auto alive = lifetime_.watch();
    busy_ = true;
    error_.reset();
    Q_EMIT changed();
    std::exception_ptr failure;
    try {
        auto acting = action();
        co_await acting;
    } catch (...) {
        failure = std::current_exception();
    }
    // The catch above also swallows the signal that the object is gone; this check raises it again
    // before a member is written.
    alive.check();
    if (failure)
        error_ = errorFor(failure);
    busy_ = false;
    Q_EMIT changed();
}

// The fields are set before the first wait, and no member is touched after it, so no lifetime
// watch is needed.
QCoro::Task<> AuthState::_installUser(Json user, bool persist)
{
    user_ = user;
    email_ = textMember(user, "email");
    id_ = textMember(user, "id");
    role_ = textMember(user, "role").value_or(QStringLiteral("user"));
    if (!persist)
        co_return;
    try {
        auto written = secureStore_->write(profileKey, toQString(user.dump()));
        co_await written;
    } catch (...) {
        // The cached profile only serves an offline start; losing it costs nothing now.
    }
}

QCoro::Task<> AuthState::restore()
{
    const auto alive = lifetime_.watch();
    bool refused = false;
    bool unreachable = false;
    try {
        // The client's shared refresh: a request that meets an expired token meanwhile
        // waits for this same refresh instead of spending the stored token a second time.
        auto restoring = api_->restore();
        const std::optional<AuthTokens> tokens = co_await restoring;
        alive.check();
        if (tokens) {
            auto installed = _installUser(tokens->user);
            co_await installed;
        }
    } catch (const ApiException &e) {
        // A refusal (401, say) rules out the cached identity; a 503 counts as unreachable and lets
        // the user go on offline.
        refused = e.statusCode() == 400 || e.statusCode() == 401 || e.statusCode() == 403;
        unreachable = !refused;
    } catch (...) {
        unreachable = true;
    }
    alive.check();
    if (refused) {
        error_ = Error::RestoreFailed;
    } else if (unreachable) {
        // Awaited here and not in the handlers above, because C++ forbids co_await inside a catch
        // block.
        auto cached = _restoreCachedIdentity();
        const bool restored = co_await cached;
        alive.check();
        if (!restored)
            error_ = Error::RestoreFailed;
    }
    // Reached with or without a user. From here on _onSessionRefused acts on refusals.
    restoring_ = false;
    Q_EMIT changed();
}

QCoro::Task<bool> AuthState::_restoreCachedIdentity()
{
    const auto alive = lifetime_.watch();
    try {
        auto readProfile = secureStore_->read(profileKey);
        const std::optional<QString> profile = co_await readProfile;
        alive.check();
        auto readToken = api_->hasStoredRefreshToken();
        const bool token = co_await readToken;
        alive.check();
        // Both are needed: a profile without a refresh token could be shown but never renew its
        // session.
        if (!profile || !token)
            co_return false;
        const auto json = parseJson(*profile);
        if (!json || !json->is_object())
            co_return false;
        auto installed = _installUser(*json, /*persist=*/false);
        co_await installed;
        co_return true;
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<> AuthState::signOut()
{
    const auto alive = lifetime_.watch();
    // Carries the failure out of the handler, where the fallback could not be awaited.
    bool loggedOut = true;
    try {
        auto loggingOut = api_->logout();
        co_await loggingOut;
    } catch (...) {
        loggedOut = false;
    }
    alive.check();
    if (!loggedOut) {
        // The tokens go either way; the access token is forgotten even when the credential
        // store fails to remove the refresh token, and such a failure is not passed on.
        try {
            auto clearing = api_->clear();
            co_await clearing;
        } catch (...) {
        }
        alive.check();
    }
    // A profile that cannot be removed does not stop the sign-out; alone, without a stored token,
    // it restores nobody.
    try {
        auto removed = secureStore_->remove(profileKey);
        co_await removed;
    } catch (...) {
    }
    alive.check();
    _forgetUser();
    Q_EMIT changed();
}

// Leaves error_ alone, so a caller can set the reason before notifying.
void AuthState::_forgetUser()
{
    email_.reset();
    id_.reset();
    user_ = Json::object();
    role_ = QStringLiteral("user");
    codeSent_ = false;
}

QCoro::Task<QString> AuthState::deviceId()
{
    if (deviceIdCache_) {
        // A copy: QCoro 0.8 moves from a non-const lvalue given to co_return, which would
        // empty the cache.
        const QString cached = *deviceIdCache_;
        co_return cached;
    }
    if (!deviceIdLoad_) {
        auto promise = std::make_shared<QPromise<QString>>();
        deviceIdLoad_ = promise->future();
        promise->start();
        // Take the shared result before starting: the load may finish at once.
        QFuture<QString> load = *deviceIdLoad_;
        runDetached(_readDeviceId(promise));
        co_return co_await load;
    }
    // A copy of the future, since _readDeviceId resets the member when the load ends.
    QFuture<QString> load = *deviceIdLoad_;
    co_return co_await load;
}

QCoro::Task<> AuthState::_readDeviceId(std::shared_ptr<QPromise<QString>> promise)
{
    const auto alive = lifetime_.watch();
    try {
        auto reading = secureStore_->read(deviceIdKey);
        std::optional<QString> id = co_await reading;
        alive.check();
        if (!id) {
            id = uuids_->next();
            auto writing = secureStore_->write(deviceIdKey, *id);
            co_await writing;
            alive.check();
        }
        // Cached only after a new id was written. If the write fails, waiting callers get the
        // exception and the next call starts a fresh load.
        deviceIdCache_ = *id;
        promise->addResult(*id);
    } catch (...) {
        promise->setException(std::current_exception());
    }
    // Asks instead of calling check(), which would throw and skip the finish() that waiting
    // callers depend on. The reset comes first, so a caller resumed by finish() finds no stale
    // load.
    if (alive.alive())
        deviceIdLoad_.reset();
    promise->finish();
}

} // namespace mnemara
