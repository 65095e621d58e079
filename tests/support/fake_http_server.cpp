/*
 * Parses HTTP requests out of the bytes arriving on loopback sockets, records them and passes each
 * to the handler with a responder for its socket. Unfinished input stays on the socket as a
 * property until more bytes arrive. The responder writes or aborts at most once, immediately or
 * later from the event loop, and does nothing once the socket is gone.
 */
#include "fake_http_server.h"

namespace mnemara::test {

QByteArray HttpRequest::header(const QByteArray &lowerName) const
{
    // The comparison is exact and the first match wins: "content-type" finds a header that
    // "Content-Type" would miss.
    for (const auto &[name, value] : headers)
        if (name == lowerName)
            return value;
    return {};
}

void HttpResponder::send(int status, const QByteArray &body, const QByteArray &contentType)
{
    if (answered_ || !socket_)
        return;
    answered_ = true;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + " Status\r\n";
    if (!body.isEmpty())
        head += "Content-Type: " + contentType + "\r\n";
    // Sent for an empty body too, because the connection stays open and the client needs the
    // length to know where the answer ends.
    head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n";
    socket_->write(head + body);
}

void HttpResponder::drop()
{
    if (answered_ || !socket_)
        return;
    answered_ = true;
    socket_->abort();
}

FakeHttpServer::FakeHttpServer(QObject *parent) : QObject(parent)
{
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = server_.nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
            // Deleted later, not at once: a handler may drop the connection while onReadyRead() is
            // still using the socket. The deletion also clears the responders' QPointer.
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

QUrl FakeHttpServer::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/v1/").arg(server_.serverPort()));
}

QList<HttpRequest> FakeHttpServer::requestsTo(const QString &path) const
{
    QList<HttpRequest> matching;
    for (const HttpRequest &request : requests_)
        if (request.path == QStringLiteral("/v1/") + path)
            matching.append(request);
    return matching;
}

void FakeHttpServer::onReadyRead(QTcpSocket *socket)
{
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    // One read may hold part of a request or several requests, so the loop takes complete ones
    // until the rest is too short.
    for (;;) {
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            break;
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        HttpRequest request;
        const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
        request.method = requestLine.value(0);
        const QUrl target(QString::fromUtf8(requestLine.value(1)));
        request.path = target.path(QUrl::FullyEncoded);
        request.query = QUrlQuery(target);
        qsizetype length = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon < 0)
                continue;
            const QByteArray name = lines[i].left(colon).trimmed().toLower();
            const QByteArray value = lines[i].mid(colon + 1).trimmed();
            request.headers.append({name, value});
            if (name == "content-length")
                length = value.toLongLong();
        }
        // With headerEnd 100 and a length of 20, the request needs 124 bytes. Until they are there
        // the buffer stays whole and the headers are parsed again on the next read.
        if (buffer.size() < headerEnd + 4 + length)
            break;
        request.body = buffer.mid(headerEnd + 4, length);
        buffer.remove(0, headerEnd + 4 + length);
        // Recorded before the handler runs, so the handler already finds this request in
        // requests().
        requests_.append(request);
        auto responder = std::make_shared<HttpResponder>(socket);
        if (handler_)
            handler_(request, responder);
        else
            responder->send(404, R"({"error":"no handler"})");
    }
    socket->setProperty("buffer", buffer);
}

} // namespace mnemara::test
