#pragma once

#include "fake_http_server.h"

#include <QNetworkAccessManager>
#include <QRandomGenerator>

namespace mnemara::test {

// A loopback HTTP proxy in front of a real server that misbehaves on purpose: it drops
// connections before or after the server applied a request, holds answers past the
// client's time-out, answers 500/503/429 without asking the server, and delivers a request
// twice. Faults are drawn from a seeded generator, so a run can be repeated.
class FaultyLink : public QObject {
    Q_OBJECT

public:
    enum class Fault { none, dropBefore, dropAfter, delayed, error500, error503, error429, duplicated };

    struct Counts {
        int requests = 0;
        int faults = 0;
    };

    // `holdMs` is how long a delayed answer is held (longer than the client's time-out).
    FaultyLink(QUrl upstream, quint32 seed, int holdMs, QObject *parent = nullptr);

    QUrl baseUrl() const { return front_.baseUrl(); }
    // The share of requests that meet a fault, 0 to 1; 0 turns faults off.
    void setFaultRate(double rate) { faultRate_ = rate; }
    const Counts &counts() const { return counts_; }

private:
    Fault draw();
    void forward(const HttpRequest &request, std::function<void(int, QByteArray, QByteArray)> done);

    FakeHttpServer front_;
    QUrl upstream_;
    QRandomGenerator random_;
    int holdMs_;
    double faultRate_ = 0;
    Counts counts_;
    QNetworkAccessManager http_;
};

} // namespace mnemara::test
