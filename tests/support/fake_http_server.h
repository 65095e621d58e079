#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>

#include <functional>
#include <memory>

namespace mnemara::test {

struct HttpRequest {
    QByteArray method;
    QString path;  // without the query
    QUrlQuery query;
    QList<std::pair<QByteArray, QByteArray>> headers;  // names lower-cased
    QByteArray body;

    QByteArray header(const QByteArray &lowerName) const;
};

// The answer to one request; may be sent later, which lets a test hold answers back.
class HttpResponder {
public:
    explicit HttpResponder(QTcpSocket *socket) : socket_(socket) {}
    void send(int status, const QByteArray &body = {},
              const QByteArray &contentType = QByteArrayLiteral("application/json"));
    // Closes the connection without answering.
    void drop();
    bool answered() const { return answered_; }

private:
    QPointer<QTcpSocket> socket_;
    bool answered_ = false;
};

// A scripted HTTP/1.1 server on 127.0.0.1 for tests: every request is recorded and
// handed to the handler, which answers now or later. It runs on the test's event loop.
class FakeHttpServer : public QObject {
    Q_OBJECT

public:
    using Handler = std::function<void(const HttpRequest &, std::shared_ptr<HttpResponder>)>;

    explicit FakeHttpServer(QObject *parent = nullptr);

    // http://127.0.0.1:PORT/v1/
    QUrl baseUrl() const;
    void setHandler(Handler handler) { handler_ = std::move(handler); }

    const QList<HttpRequest> &requests() const { return requests_; }
    // Recorded requests for one path (without the "/v1/" prefix).
    QList<HttpRequest> requestsTo(const QString &path) const;

private:
    void onReadyRead(QTcpSocket *socket);

    QTcpServer server_;
    Handler handler_;
    QList<HttpRequest> requests_;
};

} // namespace mnemara::test
