/*
 * Carries out the app's calls to the account server as coroutines. Endpoint methods build a path,
 * query and JSON body and pass them down through a sender to _request, which handles access tokens
 * and error statuses, and on to _exchange, which performs a single HTTP exchange; the answer is
 * decoded on the way back. The access token and its expiry live in memory, the refresh token in
 * the secure store, and refreshes that overlap share one run through refreshInFlight_. The client
 * may be destroyed while a task waits, so code that uses its members after a co_await first asks
 * the lifetime watch.
 */
#include "api/api_client.h"

#include "config/transport_policy.h"
#include "platform/clock.h"
#include "platform/detached.h"
#include "platform/secure_store.h"

#include <QCoroFuture>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QPromise>
#include <QScopeGuard>
#include <QStringDecoder>
#include <QTimer>
#include <QUrlQuery>
#include <QtConcurrent/QtConcurrentRun>

namespace mnemara {

namespace {

// Sessions already saved on devices sit under this key; with another key they would not be found,
// and their users would have to sign in again.
const QString refreshTokenKey = QStringLiteral("refresh_token");

// Gives the message for an ApiException. A body that is not a JSON object with a text "error",
// such as an HTML page from a proxy, yields the general text instead of a second failure.
QString errorText(const QByteArray &body)
{
    const auto json = parseJson(body);
    if (json && json->is_object()) {
        const auto it = json->find("error");
        if (it != json->end() && it->is_string())
            return toQString(it->get<std::string>());
    }
    return QStringLiteral("Request failed");
}

// The character set the Content-Type names; empty when it names none.
QByteArray charsetOf(const ApiClient::Response &response)
{
    // For `application/json; Charset="UTF-8"; v=1` the steps give `"utf-8"; v=1`, then `"utf-8"`,
    // then `utf-8`. Lower case matters to the caller too: decodeBody compares the result with
    // "utf-8".
    const QByteArray contentType = response.contentType.toLower();
    const qsizetype at = contentType.indexOf("charset=");
    if (at >= 0) {
        QByteArray charset = contentType.mid(at + 8);
        if (const qsizetype end = charset.indexOf(';'); end >= 0)
            charset.truncate(end);
        charset = charset.trimmed();
        charset.replace('"', "");
        return charset;
    }
    return {};
}

// The body as text, in the character set the Content-Type names (UTF-8 by default).
QString bodyText(const ApiClient::Response &response)
{
    const QByteArray charset = charsetOf(response);
    if (!charset.isEmpty()) {
        QStringDecoder decoder(charset.constData());
        // A character set Qt does not know falls through to UTF-8 rather than failing the call.
        if (decoder.isValid())
            return decoder.decode(response.body);
    }
    return QString::fromUtf8(response.body);
}

// Answers from this size on are parsed on a pool thread: a page of 200 synced cards kept
// the UI thread busy for milliseconds.
constexpr qsizetype parsedOffThreadFrom = 64 * 1024;

// The body parsed as a JSON value; an empty body reads as an empty object.
QCoro::Task<Json> decodeBody(ApiClient::Response response)
{
    const QByteArray charset = charsetOf(response);
    // UTF-8 is parsed as received; another character set is converted first.
    const QByteArray utf8 = charset.isEmpty() || charset == "utf-8" ? response.body : bodyText(response).toUtf8();
    std::optional<Json> json;
    // Lets a success without content, such as a 204, pass the object check in _sendJson.
    if (utf8.isEmpty()) {
        json = Json::object();
    } else if (utf8.size() < parsedOffThreadFrom) {
        json = parseJson(utf8);
    } else {
        // The lambda holds its own reference to the bytes, so the pool thread does not reach into
        // this coroutine's frame.
        QFuture<std::optional<Json>> parsing = QtConcurrent::run([utf8] { return parseJson(utf8); });
        json = co_await parsing;
    }
    if (!json)
        throw FormatFailure(QStringLiteral("the answer is not JSON"));
    co_return std::move(*json);
}

// The range also takes in Qt's proxy errors, numbered from 101, since ContentAccessDenied is 201.
bool isTransportError(QNetworkReply::NetworkError error)
{
    // Connection-level errors (1–99) and broken HTTP. Qt also sets error codes for HTTP
    // error statuses (400 becomes ProtocolInvalidOperationError); those are answers.
    return (error > QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied) ||
           error == QNetworkReply::ProtocolFailure;
}

} // namespace

// Reads no stored token and sends nothing: a saved session is taken up by restore() or by the
// first refresh. The time-out applies to one exchange, so a call that refreshes its token and is
// repeated may take several times as long.
ApiClient::ApiClient(QUrl baseUri, std::shared_ptr<SecureStore> secureStore, std::shared_ptr<const Clock> clock,
                     std::chrono::milliseconds timeout, QObject *parent)
    : QObject(parent), baseUri_(std::move(baseUri)), secureStore_(std::move(secureStore)), clock_(std::move(clock)),
      timeout_(timeout)
{
}

ApiClient::~ApiClient()
{
    // Requests still running end now: their tasks wake, see that the client is gone and
    // fail with ObjectGone instead of waiting for ever on replies deleted with http_.
    lifetime_.end();
    // The lifetime has to end before this loop: abort() emits finished() before it returns, and
    // whatever that wakes must already find the client gone.
    for (QNetworkReply *reply : http_.findChildren<QNetworkReply *>())
        reply->abort();
}

// ---- tokens ----

QCoro::Task<> ApiClient::install(AuthTokens tokens)
{
    // The store is written before memory changes, so if the write fails the tokens in memory stay
    // as they were. With expiresIn 900, an install completed at 12:00 sets the expiry to 12:15,
    // which _request compares with the clock.
    const auto alive = lifetime_.watch();
    auto stored = secureStore_->write(refreshTokenKey, tokens.refreshToken);
    co_await stored;
    alive.check();
    accessToken_ = tokens.accessToken;
    accessExpiresAt_ = clock_->nowUtc().addSecs(tokens.expiresIn);
}

QCoro::Task<> ApiClient::clear()
{
    // Memory is emptied before the first wait, so a request begun while the store is still working
    // no longer carries the old token.
    accessToken_.reset();
    accessExpiresAt_.reset();
    auto removed = secureStore_->remove(refreshTokenKey);
    co_await removed;
}

// Joins a refresh already running instead of sending the same refresh token again. None means that
// no token was stored; a refusal or a network failure arrives as an exception.
QCoro::Task<std::optional<AuthTokens>> ApiClient::restore()
{
    TokenFlight flight = _sharedRefresh();
    co_return co_await flight;
}

// Asks the store, not the server, so true does not mean that the token would still be accepted. A
// store that cannot be read counts as holding none.
QCoro::Task<bool> ApiClient::hasStoredRefreshToken()
{
    try {
        auto read = secureStore_->read(refreshTokenKey);
        co_return (co_await read).has_value();
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<AuthTokens> ApiClient::_rotate(QString refreshToken)
{
    const auto alive = lifetime_.watch();
    std::optional<ApiException> refused;
    try {
        // Must stay unauthenticated: otherwise an expired access token or a 401 would make
        // _request wait for the shared refresh, which is itself waiting for this call.
        auto sent = _sendJson("POST", QStringLiteral("auth/refresh"), Json{{"refresh_token", toStd(refreshToken)}},
                              std::nullopt, /*authenticated=*/false);
        const Json answer = co_await sent;
        alive.check();
        AuthTokens tokens = AuthTokens::fromJson(answer);
        auto installed = install(tokens);
        co_await installed;
        co_return tokens;
    } catch (const ApiException &e) {
        // Other statuses, such as 503, say nothing about the token, so it stays stored for a later
        // attempt. Transport failures are not caught here and leave it in place too.
        if (e.statusCode() != 400 && e.statusCode() != 401 && e.statusCode() != 403)
            throw;
        // Kept for after the handler, since C++ does not allow co_await inside a catch block.
        refused = e;
    }
    alive.check();
    // The server refused the stored token: it is dead, so forget it, then report the refusal.
    auto cleared = clear();
    co_await cleared;
    // Tested without throwing, so the caller still receives the refusal if the client went away
    // during the clearing.
    if (alive.alive())
        Q_EMIT sessionRefused();
    throw *refused;
}

// Gives the new access token, or none when no refresh token was stored. If the refresh fails, its
// exception passes into the request that waited for it.
QCoro::Task<std::optional<QString>> ApiClient::_refreshSingleFlight()
{
    TokenFlight flight = _sharedRefresh();
    const std::optional<AuthTokens> tokens = co_await flight;
    if (!tokens)
        co_return std::nullopt;
    const QString accessToken = tokens->accessToken;
    co_return accessToken;
}

ApiClient::TokenFlight ApiClient::_sharedRefresh()
{
    // Three requests that meet a 401 while one refresh is running all wait for that one, and the
    // server sees a single auth/refresh. Once it has ended, the next call starts a new one.
    if (refreshInFlight_)
        return *refreshInFlight_;
    auto promise = std::make_shared<QPromise<std::optional<AuthTokens>>>();
    promise->start();
    // Take the shared result before starting: the refresh may finish (and forget itself)
    // before _runRefresh returns.
    TokenFlight flight = promise->future();
    refreshInFlight_ = flight;
    runDetached(_runRefresh(promise));
    return flight;
}

QCoro::Task<> ApiClient::_runRefresh(std::shared_ptr<QPromise<std::optional<AuthTokens>>> promise)
{
    // Runs detached with nobody awaiting it, so each outcome has to reach the promise: tokens,
    // none when nothing is stored, or the exception. One that escaped would leave the waiting
    // requests hanging.
    const auto alive = lifetime_.watch();
    try {
        auto read = secureStore_->read(refreshTokenKey);
        const std::optional<QString> stored = co_await read;
        alive.check();
        std::optional<AuthTokens> tokens;
        if (stored) {
            auto rotated = _rotate(*stored);
            tokens = co_await rotated;
        }
        promise->addResult(tokens);
    } catch (...) {
        promise->setException(std::current_exception());
    }
    // Forgotten before finish() wakes the waiters, so that one asking again at once starts a new
    // refresh instead of receiving this finished one. If the client is gone, the member must not
    // be touched.
    if (alive.alive())
        refreshInFlight_.reset();
    promise->finish();
}

// ---- requests ----

QString ApiClient::segment(const QString &id)
{
    // Keeps an id within one path segment: "a/b" becomes "a%2Fb" and adds no level.
    return QString::fromLatin1(QUrl::toPercentEncoding(id));
}

QUrl ApiClient::urlFor(const QString &path, const std::optional<Query> &query) const
{
    // Relative resolution replaces whatever follows the last slash of the base: "me" against
    // "/v1/" gives "/v1/me", but against "/v1" it gives "/me". The base therefore needs its
    // trailing slash, and paths must not begin with one.
    QUrl url = baseUri_.resolved(QUrl(path));
    if (query) {
        QUrlQuery q;
        // QUrlQuery leaves a plus sign as it is, and servers commonly read that as a space, so
        // "a+b" is encoded first, to "a%2Bb".
        for (const auto &[name, value] : *query)
            q.addQueryItem(QString::fromLatin1(QUrl::toPercentEncoding(name)),
                           QString::fromLatin1(QUrl::toPercentEncoding(value)));
        url.setQuery(q);
    }
    return url;
}

QCoro::Task<ApiClient::Response> ApiClient::_request(QByteArray method, QString path, std::optional<Json> body,
                                                     std::optional<Query> query, bool authenticated, bool retried)
{
    const auto alive = lifetime_.watch();
    // Saves a round trip that would end in 401. With no expiry known, as after a start without
    // restore(), the request goes out as it is and the 401 below brings the refresh.
    if (authenticated && accessExpiresAt_ && clock_->nowUtc() > *accessExpiresAt_) {
        auto refreshed = _refreshSingleFlight();
        co_await refreshed;
        alive.check();
    }

    const QUrl url = urlFor(path, query);
    std::optional<QByteArray> encoded;
    if (body)
        encoded = dumpJson(*body);
    // The body is encoded into a separate value and the query is not moved from, because a repeat
    // needs both again.
    auto exchanged = _exchange(method, url, encoded, authenticated);
    Response response = co_await exchanged;
    alive.check();

    // At most one repeat: it runs with `retried` set, so a second 401 becomes an ApiException. The
    // same happens at the first 401 when no refresh token is stored, or when the call is
    // unauthenticated.
    if (response.status == 401 && authenticated && !retried) {
        auto refreshed = _refreshSingleFlight();
        const std::optional<QString> token = co_await refreshed;
        alive.check();
        if (token) {
            auto repeated = _request(method, path, body, query, true, true);
            co_return co_await repeated;
        }
    }
    if (response.status >= 200 && response.status <= 299)
        co_return response;
    throw ApiException(response.status, errorText(response.body));
}

QCoro::Task<ApiClient::Response> ApiClient::_exchange(QByteArray method, QUrl url, std::optional<QByteArray> body,
                                                      bool authenticated)
{
    // Tokens and one-time codes must never cross a network in the clear.
    if (!mayCarryCredentials(url))
        throw ConfigurationFailure(QStringLiteral("refusing to send a request to %1: only https, or plain http to "
                                                  "this machine, is allowed")
                                       .arg(url.toString(QUrl::RemoveQuery)));
    const auto alive = lifetime_.watch();

    QNetworkRequest request(url);
    request.setRawHeader("Accept", "application/json");
    if (body)
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    // Without a token the header is left out; a 401 in answer then leads _request to refresh.
    if (authenticated && accessToken_)
        request.setRawHeader("Authorization", "Bearer " + accessToken_->toUtf8());

    // The reply belongs to http_: when this client goes, the reply goes with it.
    const QPointer<QNetworkReply> reply = http_.sendCustomRequest(request, method, body.value_or(QByteArray()));
    // Runs on each way out, exceptions included. The QPointer is null if the reply was already
    // deleted with http_, and deleteLater avoids destroying the reply inside one of its own
    // signals.
    const auto release = qScopeGuard([reply] {
        if (reply)
            reply->deleteLater();
    });

    // One time-out covers sending and reading the whole answer.
    bool timedOut = false;
    QTimer deadline;
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, reply.data(), [&timedOut, reply] {
        // Set before abort(), which emits finished() at once; the flag is what later tells a
        // time-out from another cancelled request.
        timedOut = true;
        reply->abort();
    });
    deadline.start(timeout_);
    // Wakes on the answer, and also when the reply is deleted with the client (the
    // destructor aborts every reply first, so tasks learn at once that the client is gone).
    auto ended = std::make_shared<QPromise<void>>();
    // Shared with the connections below because they can outlive this coroutine: destroyed() fires
    // after the function has returned and the reply is deleted. Calling finish() again on a
    // finished promise does nothing.
    ended->start();
    QFuture<void> finished = ended->future();
    connect(reply.data(), &QNetworkReply::finished, reply.data(), [ended] { ended->finish(); });
    connect(reply.data(), &QObject::destroyed, [ended] { ended->finish(); });
    // A reply that ended before the connections were made will not emit finished() again, and the
    // wait would last for ever.
    if (reply->isFinished())
        ended->finish();
    co_await finished;
    // Comes before any use of `reply`, which may be null once the client is gone.
    alive.check();
    deadline.stop();

    // Tested first, since an aborted reply also reports a transport error and would be taken for
    // an ordinary network failure.
    if (timedOut)
        throw TransportFailure(QStringLiteral("no complete answer within %1 ms").arg(timeout_.count()), true);
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Both tests are needed: a refused connection has no status, while one that breaks in the
    // middle of the body may already show 200. A complete 404 or 500 passes, and _request turns it
    // into an ApiException.
    if (!status.isValid() || isTransportError(reply->error()))
        throw TransportFailure(reply->errorString());
    co_return Response{status.toInt(), reply->readAll(), reply->header(QNetworkRequest::ContentTypeHeader).toByteArray()};
}

QCoro::Task<Json> ApiClient::_sendJson(QByteArray method, QString path, std::optional<Json> body,
                                       std::optional<Query> query, bool authenticated)
{
    // The path is copied, not moved, because the error message below names it.
    auto requested = _request(method, path, std::move(body), std::move(query), authenticated);
    Response response = co_await requested;
    auto decoding = decodeBody(std::move(response));
    Json json = co_await decoding;
    if (!json.is_object())
        throw FormatFailure(QStringLiteral("the answer to %1 is not a JSON object").arg(path));
    co_return json;
}

QCoro::Task<Json> ApiClient::_sendJsonList(QString path)
{
    auto requested = _request("GET", path);
    const Response response = co_await requested;
    auto json = parseJson(bodyText(response));
    // An empty body fails here, unlike in _sendJson, where it counts as an empty object.
    if (!json || !json->is_array())
        throw FormatFailure(QStringLiteral("the answer to %1 is not a JSON array").arg(path));
    co_return std::move(*json);
}

QCoro::Task<> ApiClient::_send(QByteArray method, QString path, std::optional<Json> body, bool authenticated)
{
    // Success is any 2xx status; the body of the answer is dropped without being parsed.
    auto requested = _request(method, path, std::move(body), std::nullopt, authenticated);
    co_await requested;
}

// ---- operations ----

QCoro::Task<> ApiClient::requestCode(QString email)
{
    auto sent = _send("POST", QStringLiteral("auth/request-code"), Json{{"email", toStd(email)}}, false);
    co_await sent;
}

QCoro::Task<AuthTokens> ApiClient::verifyCode(QString email, QString code, QString deviceId, QString deviceName)
{
    Json body = Json::object();
    body["email"] = toStd(email);
    body["code"] = toStd(code);
    body["device_id"] = toStd(deviceId);
    body["device_name"] = toStd(deviceName);
    // The tokens are installed before the caller gets them, so an authenticated call made right
    // after this one already carries the new access token.
    const auto alive = lifetime_.watch();
    auto sent = _sendJson("POST", QStringLiteral("auth/verify-code"), std::move(body), std::nullopt, false);
    const Json answer = co_await sent;
    alive.check();
    AuthTokens tokens = AuthTokens::fromJson(answer);
    auto installed = install(tokens);
    co_await installed;
    co_return tokens;
}

QCoro::Task<> ApiClient::logout()
{
    const auto alive = lifetime_.watch();
    auto read = secureStore_->read(refreshTokenKey);
    const std::optional<QString> stored = co_await read;
    alive.check();
    // Telling the server may fail, for instance offline, yet the session on this device is still
    // cleared. The failure is kept and thrown at the end, so the caller hears of it with the
    // tokens already gone.
    std::exception_ptr failure;
    if (stored) {
        try {
            auto sent = _send("POST", QStringLiteral("auth/logout"), Json{{"refresh_token", toStd(*stored)}}, false);
            co_await sent;
        } catch (...) {
            failure = std::current_exception();
        }
        alive.check();
    }
    auto cleared = clear();
    co_await cleared;
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<Json> ApiClient::patchMe(Json changes)
{
    auto sent = _sendJson("PATCH", QStringLiteral("me"), std::move(changes));
    co_return co_await sent;
}

QCoro::Task<Json> ApiClient::syncPush(Json ops)
{
    // The double braces make an object with one member; single braces around the name and the
    // value would make an array of two.
    auto sent = _sendJson("POST", QStringLiteral("sync/push"), Json{{"ops", std::move(ops)}});
    co_return co_await sent;
}

QCoro::Task<Json> ApiClient::_page(QString path, QString cursor, int limit, Query more)
{
    Query query;
    // An empty cursor is left out, which asks for the log from its start. With cursor "42", limit
    // 200 and the total wanted, the query reads cursor=42&limit=200&total=1.
    if (!cursor.isEmpty())
        query.append({QStringLiteral("cursor"), cursor});
    query.append({QStringLiteral("limit"), QString::number(limit)});
    query.append(more);
    auto sent = _sendJson("GET", path, std::nullopt, std::move(query));
    co_return co_await sent;
}

QCoro::Task<Json> ApiClient::syncPull(QString cursor, int limit, bool withTotal)
{
    auto page = _page(QStringLiteral("sync/pull"), std::move(cursor), limit,
                      withTotal ? Query{{QStringLiteral("total"), QStringLiteral("1")}} : Query{});
    co_return co_await page;
}

QCoro::Task<Json> ApiClient::reviewLog(QString cursor, int limit)
{
    auto page = _page(QStringLiteral("reviews/log"), std::move(cursor), limit);
    co_return co_await page;
}

QCoro::Task<Json> ApiClient::previewRatings(QString cardId)
{
    // The id goes in unencoded: urlFor encodes query values, and segment() on top would encode it
    // twice.
    auto sent = _sendJson("GET", QStringLiteral("reviews/preview"), std::nullopt,
                          Query{{QStringLiteral("card_id"), cardId}});
    co_return co_await sent;
}

QCoro::Task<Json> ApiClient::submitReview(protocol::ReviewSubmission review)
{
    auto sent = _sendJson("POST", QStringLiteral("reviews/submit"), protocol::encodeSubmission(review));
    co_return co_await sent;
}

QCoro::Task<Json> ApiClient::revertReview(protocol::ReviewRevert revert)
{
    auto sent = _sendJson("POST", QStringLiteral("reviews/revert"), protocol::encodeRevert(revert));
    co_return co_await sent;
}

QCoro::Task<Json> ApiClient::cardMedia(QString cardId)
{
    auto sent = _sendJsonList(QStringLiteral("cards/") + segment(cardId) + QStringLiteral("/media"));
    co_return co_await sent;
}

QCoro::Task<Json> ApiClient::enqueueCardTts(QString cardId, std::optional<QString> locale)
{
    // Without a locale the member is absent rather than null, and the body is still sent, as {}.
    Json body = Json::object();
    if (locale)
        body["locale"] = toStd(*locale);
    auto sent = _sendJson("POST", QStringLiteral("cards/") + segment(cardId) + QStringLiteral("/tts"), std::move(body));
    co_return co_await sent;
}

QCoro::Task<Json> ApiClient::ttsJob(QString jobId)
{
    auto sent = _sendJson("GET", QStringLiteral("tts/jobs/") + segment(jobId));
    co_return co_await sent;
}

QCoro::Task<Json> ApiClient::fsrsFitStatus()
{
    auto sent = _sendJson("GET", QStringLiteral("me/fsrs"));
    co_return co_await sent;
}

QCoro::Task<Json> ApiClient::startFsrsFit()
{
    auto sent = _sendJson("POST", QStringLiteral("me/fsrs/optimize"), Json::object());
    co_return co_await sent;
}

QCoro::Task<Json> ApiClient::adminUsers(std::optional<QString> search, qint64 skip)
{
    // `skip` counts users, not pages: with 50 to a page, the third page starts at skip 100.
    Query query{{QStringLiteral("limit"), QStringLiteral("50")}, {QStringLiteral("skip"), QString::number(skip)}};
    // An empty search box means no filter, the same as none.
    if (search && !search->isEmpty())
        query.append({QStringLiteral("search"), *search});
    auto sent = _sendJson("GET", QStringLiteral("admin/users"), std::nullopt, std::move(query));
    co_return co_await sent;
}

QCoro::Task<Json> ApiClient::adminUser(QString userId)
{
    auto sent = _sendJson("GET", QStringLiteral("admin/users/") + segment(userId));
    co_return co_await sent;
}

QCoro::Task<Json> ApiClient::adminBan(QString userId, QString reason)
{
    auto sent = _sendJson("POST", QStringLiteral("admin/users/") + segment(userId) + QStringLiteral("/ban"),
                          Json{{"reason", toStd(reason)}});
    co_return co_await sent;
}

QCoro::Task<Json> ApiClient::adminUnban(QString userId)
{
    // Sent without a body, so _exchange sets no Content-Type.
    auto sent = _sendJson("POST", QStringLiteral("admin/users/") + segment(userId) + QStringLiteral("/unban"));
    co_return co_await sent;
}

QCoro::Task<Json> ApiClient::adminSetRole(QString userId, QString role)
{
    auto sent = _sendJson("POST", QStringLiteral("admin/users/") + segment(userId) + QStringLiteral("/role"),
                          Json{{"role", toStd(role)}});
    co_return co_await sent;
}

QCoro::Task<> ApiClient::adminDeleteUser(QString userId)
{
    auto sent = _send("DELETE", QStringLiteral("admin/users/") + segment(userId));
    co_await sent;
}

QCoro::Task<Json> ApiClient::adminAudit(QString cursor)
{
    Query query{{QStringLiteral("limit"), QStringLiteral("50")}};
    // As in _page, the first page is asked for by leaving the cursor out.
    if (!cursor.isEmpty())
        query.append({QStringLiteral("cursor"), cursor});
    auto sent = _sendJson("GET", QStringLiteral("admin/audit"), std::nullopt, std::move(query));
    co_return co_await sent;
}

QCoro::Task<Json> ApiClient::adminStats()
{
    auto sent = _sendJson("GET", QStringLiteral("admin/stats"));
    co_return co_await sent;
}

} // namespace mnemara
