/*
 * Receives requests on a local fake server, draws a fault for each and either answers itself or
 * passes the request to the upstream server. Answers come back through callbacks on the event
 * loop, and the chosen fault decides which callback forward() gets: one that relays the answer,
 * delays it, replaces it, or drops the connection.
 */
#include "faulty_link.h"

#include <QNetworkReply>
#include <QTimer>

namespace mnemara::test {

FaultyLink::FaultyLink(QUrl upstream, quint32 seed, int holdMs, QObject *parent)
    : QObject(parent), upstream_(std::move(upstream)), random_(seed), holdMs_(holdMs)
{
    front_.setHandler([this](const HttpRequest &request, std::shared_ptr<HttpResponder> responder) {
        ++counts_.requests;
        const Fault fault = draw();
        if (fault != Fault::none)
            ++counts_.faults;
        auto answer = [responder](int status, const QByteArray &body, const QByteArray &type) {
            responder->send(status, body, type.isEmpty() ? QByteArrayLiteral("application/json") : type);
        };
        switch (fault) {
        case Fault::none:
            forward(request, answer);
            break;
        case Fault::dropBefore:
            responder->drop();
            break;
        case Fault::dropAfter:
            // Dropping only once the reply has finished lets the upstream handle the request while
            // the client sees a broken connection.
            forward(request, [responder](int, QByteArray, QByteArray) { responder->drop(); });
            break;
        case Fault::delayed:
            forward(request, [this, answer](int status, QByteArray body, QByteArray type) {
                QTimer::singleShot(holdMs_, this, [=] { answer(status, body, type); });
            });
            break;
        case Fault::error500:
            // Unlike 503 and 429 below, this error replaces the answer to a request that was
            // already forwarded.
            forward(request, [answer](int, QByteArray, QByteArray) { answer(500, R"({"error":"injected"})", {}); });
            break;
        case Fault::error503:
            answer(503, R"({"error":"injected"})", {});
            break;
        case Fault::error429:
            answer(429, R"({"error":"injected"})", {});
            break;
        case Fault::duplicated:
            // The second copy leaves only after the first has finished, and the client gets the
            // second one's answer.
            forward(request, [this, request, answer](int, QByteArray, QByteArray) { forward(request, answer); });
            break;
        }
    });
}

FaultyLink::Fault FaultyLink::draw()
{
    // At rate 0.2 a draw of 0.1 gives a fault and 0.5 gives none. Rate 0 returns without using up
    // a random number.
    if (faultRate_ <= 0 || random_.generateDouble() >= faultRate_)
        return Fault::none;
    // bounded(7) yields 0 to 6, so adding 1 covers dropBefore to duplicated. This needs `none` to
    // stay first and `duplicated` last in the enum.
    return Fault(1 + random_.bounded(int(Fault::duplicated)));
}

void FaultyLink::forward(const HttpRequest &request, std::function<void(int, QByteArray, QByteArray)> done)
{
    QUrl url = upstream_;
    // The recorded path already begins with /v1/, so it replaces the upstream's path.
    url.setPath(request.path);
    url.setQuery(request.query);
    QNetworkRequest upstreamRequest(url);
    for (const auto &[name, value] : request.headers)
        if (name == "authorization" || name == "content-type" || name == "accept")
            upstreamRequest.setRawHeader(name, value);
    QNetworkReply *reply = http_.sendCustomRequest(upstreamRequest, request.method, request.body);
    connect(reply, &QNetworkReply::finished, this, [reply, done] {
        reply->deleteLater();
        done(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll(),
             reply->header(QNetworkRequest::ContentTypeHeader).toByteArray());
    });
}

} // namespace mnemara::test
