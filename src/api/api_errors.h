#pragma once

#include <QString>

#include <stdexcept>

namespace mnemara {

// A failed server call. Callers tell the kinds apart by type.
class ServerCallFailure : public std::runtime_error {
public:
    explicit ServerCallFailure(const QString &what) : std::runtime_error(what.toStdString()) {}
};

// The server answered with a status outside 200–299.
class ApiException : public ServerCallFailure {
public:
    ApiException(int statusCode, QString message)
        : ServerCallFailure(QStringLiteral("HTTP %1: %2").arg(statusCode).arg(message)),
          statusCode_(statusCode), message_(std::move(message))
    {
    }
    int statusCode() const { return statusCode_; }
    // The server's "error" text, or "Request failed".
    const QString &message() const { return message_; }

private:
    int statusCode_;
    QString message_;
};

// The exchange itself failed: no connection, a broken one, a protocol error, or the time-out.
class TransportFailure : public ServerCallFailure {
public:
    explicit TransportFailure(QString reason, bool timedOut = false)
        : ServerCallFailure(reason), reason_(std::move(reason)), timedOut_(timedOut)
    {
    }
    const QString &reason() const { return reason_; }
    bool timedOut() const { return timedOut_; }

private:
    QString reason_;
    bool timedOut_;
};

// The request may not be sent as configured: a plain-http server address that is not this
// machine. Retrying cannot help; the configuration has to change.
class ConfigurationFailure : public ServerCallFailure {
public:
    using ServerCallFailure::ServerCallFailure;
};

// A 2xx answer whose body is not the JSON expected.
class FormatFailure : public ServerCallFailure {
public:
    using ServerCallFailure::ServerCallFailure;
};

} // namespace mnemara
