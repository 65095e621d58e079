#pragma once

#include "json/json.h"
#include "platform/lifetime.h"

#include <QCoroTask>
#include <QFuture>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace mnemara {

class ApiClient;
class SecureStore;
class UuidSource;

// Who is signed in: the e-mail one-time-code sign-in, the restore at start-up (online with
// the stored refresh token, or offline from the cached profile), sign-out, and the
// installation's device id.
class AuthState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("provided by the application root")
    Q_PROPERTY(QString email READ email NOTIFY changed)
    Q_PROPERTY(QString userId READ userId NOTIFY changed)
    Q_PROPERTY(QString role READ role NOTIFY changed)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY changed)
    Q_PROPERTY(bool isAdmin READ isAdmin NOTIFY changed)
    Q_PROPERTY(bool restoring READ restoring NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool codeSent READ codeSent NOTIFY changed)
    Q_PROPERTY(Error error READ errorForQml NOTIFY changed)

public:
    enum class Error { None, InvalidEmail, InvalidCode, CodeRejected, TooManyRequests, ServerUnavailable, Network,
                       RestoreFailed, Unknown };
    Q_ENUM(Error)

    // Starts restoring the previous sign-in at once.
    AuthState(std::shared_ptr<ApiClient> api, std::shared_ptr<SecureStore> secureStore,
              std::shared_ptr<UuidSource> uuids, QObject *parent = nullptr);
    ~AuthState() override;

    QString email() const { return email_.value_or(QString()); }
    QString userId() const { return id_.value_or(QString()); }
    const Json &user() const { return user_; }
    const QString &role() const { return role_; }
    bool signedIn() const { return email_ && id_; }
    bool isAdmin() const { return role_ == QLatin1String("admin"); }
    bool restoring() const { return restoring_; }
    bool busy() const { return busy_; }
    bool codeSent() const { return codeSent_; }
    std::optional<Error> error() const { return error_; }

    QCoro::Task<> requestCode(QString email);
    QCoro::Task<> verify(QString code);
    Q_INVOKABLE void changeEmail();
    QCoro::Task<> signOut();
    // The installation's id, made and stored once; concurrent callers share one load.
    QCoro::Task<QString> deviceId();

    // The restore started by the constructor; finished when `restoring` turns false.
    QCoro::Task<> restore();

    // For QML: the same steps, left to finish on their own.
    Q_INVOKABLE void submitEmail(const QString &email);
    Q_INVOKABLE void submitCode(const QString &code);

Q_SIGNALS:
    void changed();

private:
    Error errorForQml() const { return error_.value_or(Error::None); }
    QCoro::Task<> _guard(std::function<QCoro::Task<>()> action);
    QCoro::Task<> _installUser(Json user, bool persist = true);
    QCoro::Task<bool> _restoreCachedIdentity();
    QCoro::Task<> _readDeviceId(std::shared_ptr<QPromise<QString>> promise);
    // The client's session was refused mid-use: back to sign-in, the local rows kept.
    void _onSessionRefused();
    // No user any more; the caller notifies.
    void _forgetUser();

    std::shared_ptr<ApiClient> api_;
    std::shared_ptr<SecureStore> secureStore_;
    std::shared_ptr<UuidSource> uuids_;
    std::optional<QString> email_;
    std::optional<QString> id_;
    Json user_ = Json::object();
    QString role_ = QStringLiteral("user");
    bool restoring_ = true;
    bool busy_ = false;
    bool codeSent_ = false;
    std::optional<Error> error_;
    std::optional<QString> deviceIdCache_;
    std::optional<QFuture<QString>> deviceIdLoad_;
    Lifetime lifetime_; // last: gone before the members a resumed task could touch
};

} // namespace mnemara
