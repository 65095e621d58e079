#pragma once

#include "protocol/review_submission.h"
#include "api/admin_api.h"
#include "api/fsrs_fit_api.h"
#include "api/api_errors.h"
#include "api/auth_tokens.h"
#include "json/json.h"
#include "platform/lifetime.h"

#include <QCoroTask>
#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>

namespace mnemara {

class Clock;
class SecureStore;

// The only component that talks HTTP to the account server.
//
// The short-lived access token lives in memory; the refresh token lives in the secure
// store under "refresh_token", and only this class reads or writes it. An expired access
// token, a 401 answer or the start-up restore lead to one shared refresh (never two at
// once: each refresh consumes the stored token) and one repeat of the request. Failures
// arrive as ApiException, TransportFailure, FormatFailure or ConfigurationFailure.
class ApiClient : public QObject, public AdminApi, public FsrsFitApi {
    Q_OBJECT

public:
    using Query = QList<std::pair<QString, QString>>;

    struct Response {
        int status = 0;
        QByteArray body;
        QByteArray contentType;
    };

    static constexpr std::chrono::milliseconds defaultTimeout{45'000};

    ApiClient(QUrl baseUri, std::shared_ptr<SecureStore> secureStore, std::shared_ptr<const Clock> clock,
              std::chrono::milliseconds timeout = defaultTimeout, QObject *parent = nullptr);
    ~ApiClient() override;

    const QUrl &baseUri() const { return baseUri_; }
    bool hasAccessToken() const { return accessToken_.has_value(); }

    // Token handling.
    QCoro::Task<> install(AuthTokens tokens);
    QCoro::Task<> clear();
    // The start-up restore: the shared refresh with the stored refresh token; none when no
    // token is stored.
    QCoro::Task<std::optional<AuthTokens>> restore();
    // Whether a refresh token is stored (a failing store reads as none).
    QCoro::Task<bool> hasStoredRefreshToken();

    // Server operations.
    QCoro::Task<> requestCode(QString email);
    QCoro::Task<AuthTokens> verifyCode(QString email, QString code, QString deviceId, QString deviceName);
    QCoro::Task<> logout();
    QCoro::Task<Json> patchMe(Json changes);
    QCoro::Task<Json> syncPush(Json ops);
    // `withTotal`: the answer also says how many card changes follow the cursor (servers that
    // know it).
    QCoro::Task<Json> syncPull(QString cursor, int limit, bool withTotal = false);
    // A page of the account's review log (protocol/review_log.h).
    QCoro::Task<Json> reviewLog(QString cursor, int limit);
    QCoro::Task<Json> previewRatings(QString cardId);
    QCoro::Task<Json> submitReview(protocol::ReviewSubmission review);
    QCoro::Task<Json> revertReview(protocol::ReviewRevert revert);
    QCoro::Task<Json> cardMedia(QString cardId);
    QCoro::Task<Json> enqueueCardTts(QString cardId, std::optional<QString> locale);
    QCoro::Task<Json> ttsJob(QString jobId);
    QCoro::Task<Json> fsrsFitStatus() override;
    QCoro::Task<Json> startFsrsFit() override;
    QCoro::Task<Json> adminUsers(std::optional<QString> search, qint64 skip) override;
    QCoro::Task<Json> adminUser(QString userId) override;
    QCoro::Task<Json> adminBan(QString userId, QString reason) override;
    QCoro::Task<Json> adminUnban(QString userId) override;
    QCoro::Task<Json> adminSetRole(QString userId, QString role) override;
    QCoro::Task<> adminDeleteUser(QString userId) override;
    QCoro::Task<Json> adminAudit(QString cursor) override;
    QCoro::Task<Json> adminStats() override;

    // A path segment holding an identifier, percent-encoded.
    static QString segment(const QString &id);

Q_SIGNALS:
    // The server refused the stored refresh token: the tokens are gone and nothing more can
    // be sent for this user until a new sign-in.
    void sessionRefused();

private:
    using TokenFlight = QFuture<std::optional<AuthTokens>>;

    QCoro::Task<Json> _sendJson(QByteArray method, QString path, std::optional<Json> body = std::nullopt,
                                std::optional<Query> query = std::nullopt, bool authenticated = true);
    QCoro::Task<Json> _sendJsonList(QString path);
    // GET `path` from `cursor` (none when empty), at most `limit` entries.
    QCoro::Task<Json> _page(QString path, QString cursor, int limit, Query more = {});
    QCoro::Task<> _send(QByteArray method, QString path, std::optional<Json> body = std::nullopt,
                        bool authenticated = true);
    QCoro::Task<Response> _request(QByteArray method, QString path, std::optional<Json> body = std::nullopt,
                                   std::optional<Query> query = std::nullopt, bool authenticated = true,
                                   bool retried = false);
    QCoro::Task<Response> _exchange(QByteArray method, QUrl url, std::optional<QByteArray> body,
                                    bool authenticated);
    QCoro::Task<AuthTokens> _rotate(QString refreshToken);
    // The access token of the shared refresh; none when no refresh token is stored.
    QCoro::Task<std::optional<QString>> _refreshSingleFlight();
    // The refresh now running, or a new one.
    TokenFlight _sharedRefresh();
    QCoro::Task<> _runRefresh(std::shared_ptr<QPromise<std::optional<AuthTokens>>> promise);
    QUrl urlFor(const QString &path, const std::optional<Query> &query) const;

    QUrl baseUri_;
    std::shared_ptr<SecureStore> secureStore_;
    std::shared_ptr<const Clock> clock_;
    std::chrono::milliseconds timeout_;
    QNetworkAccessManager http_;
    std::optional<QString> accessToken_;
    std::optional<QDateTime> accessExpiresAt_;
    std::optional<TokenFlight> refreshInFlight_;
    Lifetime lifetime_; // last: gone before the members a resumed task could touch
};

} // namespace mnemara
