// The account server against clients that do not play by the rules: bodies it must not
// read, clients that send slowly or sit idle. Plain sockets, so each byte is ours to send.
#include "test_server.h"

#include <QtTest>

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>
#include <vector>

using namespace mnemara;
using namespace std::chrono_literals;
using test::TestServer;

namespace {

// One TCP connection to the server, written and read by hand.
class RawClient {
public:
    // `from`: the loopback address to connect from (any of 127.0.0.0/8 works on Linux).
    explicit RawClient(int port, const char *from = nullptr, int receiveBuffer = 0)
        : fd_(::socket(AF_INET, SOCK_STREAM, 0))
    {
        if (receiveBuffer > 0)
            ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        if (from) {
            sockaddr_in source{};
            source.sin_family = AF_INET;
            ::inet_pton(AF_INET, from, &source.sin_addr);
            ::bind(fd_, reinterpret_cast<sockaddr *>(&source), sizeof source);
        }
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(std::uint16_t(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    }
    ~RawClient() { ::close(fd_); }

    bool connected() const { return connected_; }

    // False once the server has closed or reset the connection.
    bool send(const std::string &bytes) { return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size()); }

    // What arrives until the server closes the connection or `wait` passes without a byte.
    std::string receive(std::chrono::milliseconds wait = 5s)
    {
        std::string received;
        pollfd entry{fd_, POLLIN, 0};
        while (::poll(&entry, 1, int(wait.count())) > 0) {
            char buffer[4096];
            const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
            if (got <= 0) {
                closedByServer_ = true;
                break;
            }
            received.append(buffer, std::size_t(got));
        }
        return received;
    }

    bool closedByServer() const { return closedByServer_; }

private:
    int fd_;
    bool connected_ = false;
    bool closedByServer_ = false;
};

int statusOf(const std::string &answer)
{
    return answer.rfind("HTTP/1.1 ", 0) == 0 ? std::stoi(answer.substr(9, 3)) : 0;
}

// The statuses of every answer in what a connection received, in order.
std::vector<int> statusesOf(const std::string &received)
{
    std::vector<int> statuses;
    for (std::size_t at = received.find("HTTP/1.1 "); at != std::string::npos; at = received.find("HTTP/1.1 ", at + 1))
        statuses.push_back(std::stoi(received.substr(at + 9, 3)));
    return statuses;
}

} // namespace

class ServerHostileTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each body is refused from its headers alone: the client sends the headers and the start
    // of a body that would be far larger, and the one answer comes without the rest. A body
    // the framing does not make plain is never read as a request of its own: it could carry
    // another client's request through a proxy that reuses connections.
    void bodiesTheServerMustNotRead_data()
    {
        QTest::addColumn<QByteArray>("headers");
        QTest::addColumn<int>("status");
        const QByteArray push = "POST /v1/sync/push HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n";
        const QByteArray unknown = "POST /v1/no/such/path HTTP/1.1\r\nHost: x\r\n";
        const QByteArray smuggled = "DELETE /v1/admin/users/victim HTTP/1.1\r\nX-Absorb: ";
        QTest::newRow("GET with a body")
            << "GET /v1/health HTTP/1.1\r\nHost: x\r\nContent-Length: " + QByteArray::number(smuggled.size())
                   + "\r\n\r\n" + smuggled
            << 400;
        QTest::newRow("DELETE with a body") << QByteArray("DELETE /v1/admin/users/x HTTP/1.1\r\nContent-Length: 5\r\n\r\n") << 400;
        QTest::newRow("POST without a length") << push + "\r\n{}" << 411;
        QTest::newRow("signed length") << push + "Content-Length: +2\r\n\r\n{}" << 400;
        QTest::newRow("length with letters") << push + "Content-Length: 2abc\r\n\r\n{}" << 400;
        QTest::newRow("length list") << push + "Content-Length: 2, 2\r\n\r\n{}" << 400;
        QTest::newRow("space before the colon") << push + "Content-Length : 2\r\n\r\n{}" << 400;
        QTest::newRow("line without CR") << push + "Content-Length: 2\n\r\n{}" << 400;
        QTest::newRow("folded line") << push + "X-A: b\r\n Content-Length: 2\r\n\r\n{}" << 400;
        QTest::newRow("TRACE with a body") << "TRACE /v1/health HTTP/1.1\r\nContent-Length: " + QByteArray::number(smuggled.size())
                                                   + "\r\n\r\n" + smuggled
                                            << 405;
        QTest::newRow("HTTP/1.2") << QByteArray("POST /v1/sync/push HTTP/1.2\r\nContent-Length: 2\r\n\r\n{}") << 400;
        QTest::newRow("header line too long for the library")
            << push + "X-Long: " + QByteArray(9'000, 'l') + "\r\nContent-Length: " + QByteArray::number(smuggled.size())
                   + "\r\n\r\n" + smuggled
            << 400;
        QTest::newRow("malformed Range") << push + "Range: bytes=x\r\nContent-Length: " + QByteArray::number(smuggled.size())
                                                 + "\r\n\r\n" + smuggled
                                         << 416;
        QTest::newRow("multipart without a boundary")
            << "POST /v1/auth/logout HTTP/1.1\r\nContent-Type: multipart/form-data\r\nContent-Length: "
                   + QByteArray::number(smuggled.size()) + "\r\n\r\n" + smuggled
            << 400;
        QTest::newRow("request line too long for the library")
            << "POST /v1/auth/logout?" + QByteArray(8'200, 'a') + " HTTP/1.1\r\nContent-Length: "
                   + QByteArray::number(smuggled.size()) + "\r\n\r\n" + smuggled
            << 414;
        QTest::newRow("head too large") << push + "X-Big: " + QByteArray(20'000, 'b') + "\r\n\r\n" << 431;
        QTest::newRow("sign-in body far above its need")
            << QByteArray("POST /v1/auth/request-code HTTP/1.1\r\nContent-Length: 60000\r\n\r\n{\"email\":") << 413;
        QTest::newRow("chunked, 64 MiB to come") << push + "Transfer-Encoding: chunked\r\n\r\n4000000\r\n" << 411;
        QTest::newRow("chunked, unknown path, no token") << unknown + "Transfer-Encoding: chunked\r\n\r\n4000000\r\n" << 411;
        QTest::newRow("gzip") << push + "Content-Encoding: gzip\r\nContent-Length: 521000\r\n\r\n\x1f\x8b" << 415;
        QTest::newRow("deflate") << unknown + "Content-Encoding: deflate\r\nContent-Length: 10\r\n\r\n" << 415;
        QTest::newRow("two Content-Lengths") << push + "Content-Length: 2\r\nContent-Length: 40\r\n\r\n{}" << 400;
    }

    void bodiesTheServerMustNotRead()
    {
        QFETCH(QByteArray, headers);
        QFETCH(int, status);
        TestServer server;
        RawClient client(server.port());
        QVERIFY(client.connected());
        QVERIFY(client.send(headers.toStdString() + std::string(64 * 1024, 'a')));
        const std::string answer = client.receive();
        QCOMPARE(statusesOf(answer), std::vector<int>{status});
        QVERIFY(answer.find("\r\nConnection: close\r\n") != std::string::npos);
        QVERIFY(answer.find("{\"error\":") != std::string::npos);
        QVERIFY(client.closedByServer());
        QCOMPARE(server.get("health").status, 200);
    }

    // Requests sent together are answered one by one, in order; a DELETE without a length
    // has no body (it is not read until the connection closes).
    void requestsSentTogetherAreAnsweredInOrder()
    {
        TestServer server;
        RawClient client(server.port());
        QVERIFY(client.send("DELETE /v1/admin/users/x HTTP/1.1\r\nHost: x\r\n\r\n"
                            "POST /v1/auth/refresh HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}"
                            "GET /v1/health HTTP/1.1\r\nHost: x\r\n\r\n"));
        const std::string received = client.receive(1s);
        QCOMPARE(statusesOf(received), (std::vector<int>{401, 400, 200}));
        QVERIFY(!client.closedByServer());
    }

    // A body is read as JSON in time proportional to its length: an object's members are
    // capped (each new key is compared with those before it), and so are its values.
    void jsonBodiesAreBounded_data()
    {
        QTest::addColumn<std::string>("path");
        QTest::addColumn<std::string>("body");
        QTest::addColumn<QString>("error");
        std::string members = "{";
        for (int i = 0; i < 300; ++i)
            members += "\"k" + std::to_string(i) + "\":0,";
        members.back() = '}';
        QTest::newRow("sign-in, 300 members") << std::string("auth/request-code") << members
                                             << "an object with more than 256 members";
        std::string many = "{\"ops\":[" + std::string(400'000, '0');
        for (std::size_t i = 9; i < many.size(); i += 2)
            many[i] = ',';
        many += "0]}";
        QTest::newRow("push, 200,001 values") << std::string("sync/push") << many << "more than 200000 values";
    }

    void jsonBodiesAreBounded()
    {
        QFETCH(std::string, path);
        QFETCH(std::string, body);
        QFETCH(QString, error);
        TestServer server;
        const auto session = server.signIn("ann@example.org");
        const auto answer = server.postRaw(path, body, session.accessToken);
        QCOMPARE(answer.status, 400);
        QCOMPARE(jsonPlainText(answer.json["error"]), error);
    }

    // One address holds no more than its share of the connections; the one beyond is told
    // to come back, and the trusted proxy, through which every client comes, is exempt.
    void oneAddressHoldsAtMostItsConnections_data()
    {
        QTest::addColumn<QString>("trustedProxy");
        QTest::addColumn<int>("refused");
        QTest::newRow("a client") << QString() << 1;
        QTest::newRow("the trusted proxy") << QStringLiteral("127.0.0.1") << 0;
    }

    void oneAddressHoldsAtMostItsConnections()
    {
        QFETCH(QString, trustedProxy);
        QFETCH(int, refused);
        TestServer server([&](server::ServerOptions &options) {
            options.connections.connectionsPerClient = 3;
            options.trustedProxy = trustedProxy;
        });
        std::vector<std::unique_ptr<RawClient>> clients;
        // Connected and silent, each holds its worker until the idle time ends.
        for (int i = 0; i < 4; ++i)
            clients.push_back(std::make_unique<RawClient>(server.port()));
        int tooMany = 0;
        for (auto &client : clients) {
            const std::string answer = client->receive(300ms);
            if (statusOf(answer) == 429) {
                ++tooMany;
                QVERIFY(answer.find("\r\nRetry-After: 1\r\n") != std::string::npos);
            }
        }
        QCOMPARE(tooMany, refused);
        // Once they leave (the server notices a moment later), the address gets in again.
        clients.clear();
        QTRY_COMPARE(server.get("health").status, 200);
    }

    // Connections beyond an address's limit are refused as they are accepted: idle ones from
    // a few addresses do not queue up in front of everybody else.
    void idleConnectionsDoNotQueueUpInFrontOfOthers()
    {
        TestServer server([](server::ServerOptions &options) {
            options.connections.workers = 4;
            options.connections.connectionsPerClient = 2;
            options.connections.keepAliveIdle = 1s;
        });
        std::vector<std::unique_ptr<RawClient>> idle;
        for (const char *from : {"127.0.0.2", "127.0.0.3"})
            for (int i = 0; i < 20; ++i)
                idle.push_back(std::make_unique<RawClient>(server.port(), from));
        httplib::Client client("127.0.0.1", server.port());
        client.set_read_timeout(3s);
        const auto health = client.Get("/v1/health");
        QVERIFY(health);
        QCOMPARE(health->status, 200);
    }

    // Range is not served: the whole answer, once, whatever ranges were asked for.
    void rangesAreNotServed_data()
    {
        QTest::addColumn<std::string>("range");
        std::string many = "bytes=0-";
        for (int i = 0; i < 2'000; ++i)
            many += ",0-";
        QTest::newRow("2,001 ranges") << many;
        QTest::newRow("a part") << std::string("bytes=3-5");
    }

    void rangesAreNotServed()
    {
        QFETCH(std::string, range);
        TestServer server;
        httplib::Client client("127.0.0.1", server.port());
        const auto answer = client.Get("/v1/health", {{"Range", range}});
        QVERIFY(answer);
        QCOMPARE(answer->status, 200);
        QCOMPARE(answer->body, std::string(R"({"status":"ok"})"));
    }

    // A client that takes its answer too slowly is dropped by the exchange's deadline.
    void aSlowReaderIsDroppedAtTheDeadline()
    {
        TestServer server;
        const auto session = server.signIn("ann@example.org");
        const Json deck{{"operation_id", "d"}, {"entity_type", "deck"}, {"entity_id", "D"}, {"action", "upsert"},
                        {"base_version", 0}, {"deck", {{"name", "Big"}}}};
        QCOMPARE(server.post("sync/push", Json{{"ops", Json::array({deck})}}, session.accessToken).status, 200);
        for (int push = 0; push < 3; ++push) {
            Json ops = Json::array();
            for (int i = 0; i < 15; ++i) {
                const std::string id = std::to_string(push) + "-" + std::to_string(i);
                ops.push_back(Json{{"operation_id", "c" + id}, {"entity_type", "card"}, {"entity_id", "C" + id},
                                   {"action", "upsert"}, {"base_version", 0},
                                   {"card", {{"deck_id", "D"}, {"card_type", "basic"},
                                             {"fields", {{"front", std::string(250'000, 'a')}, {"back", "b"}}}}}});
            }
            QCOMPARE(server.post("sync/push", Json{{"ops", ops}}, session.accessToken).status, 200);
        }
        server.restartWith([](server::ServerOptions &options) { options.connections.exchangeDeadline = 1s; });
        RawClient client(server.port(), nullptr, 4'096);
        QVERIFY(client.send("GET /v1/sync/pull HTTP/1.1\r\nAuthorization: Bearer " + session.accessToken.toStdString()
                            + "\r\n\r\n"));
        std::this_thread::sleep_for(3s);
        // Long enough for a slow build (the sanitizers) to make the 11 MB answer it then
        // cuts short: a quick build closes within the first second of reading.
        const std::string received = client.receive(30s);
        QVERIFY(client.closedByServer());
        QVERIFY2(received.size() < 45 * 250'000, std::to_string(received.size()).c_str());
    }

    // Eight clients sending a header line now and then neither take every worker nor keep
    // theirs past the deadline of their request's head.
    void slowClientsAreCutOffAtTheirDeadline()
    {
        TestServer server([](server::ServerOptions &options) { options.connections.headDeadline = 1s; });
        std::vector<std::unique_ptr<RawClient>> slow;
        for (int i = 0; i < 8; ++i) {
            slow.push_back(std::make_unique<RawClient>(server.port()));
            QVERIFY(slow.back()->send("GET /v1/health HTTP/1.1\r\nHost: x\r\n"));
        }
        std::jthread trickle([&](std::stop_token stop) {
            for (int round = 0; round < 40 && !stop.stop_requested(); ++round) {
                std::this_thread::sleep_for(150ms);
                for (auto &client : slow)
                    client->send("X-Slow: " + std::to_string(round) + "\r\n");
            }
        });

        httplib::Client client("127.0.0.1", server.port());
        client.set_read_timeout(3s);
        const auto health = client.Get("/v1/health");
        QVERIFY(health);
        QCOMPARE(health->status, 200);
        // Still trickling: only the deadline can end these connections.
        for (auto &cutOff : slow) {
            cutOff->receive(3s);
            QVERIFY(cutOff->closedByServer());
        }
    }

    // A kept-alive connection that sends nothing more frees its worker after a short idle time.
    void idleKeptAliveConnectionsLetOthersIn()
    {
        TestServer server([](server::ServerOptions &options) {
            options.connections.workers = 1;
            options.connections.keepAliveIdle = 300ms;
        });
        httplib::Client idle("127.0.0.1", server.port());
        idle.set_keep_alive(true);
        QCOMPARE(idle.Get("/v1/health")->status, 200);

        httplib::Client other("127.0.0.1", server.port());
        other.set_read_timeout(3s);
        const auto answer = other.Get("/v1/health");
        QVERIFY(answer);
        QCOMPARE(answer->status, 200);
    }
};

QTEST_GUILESS_MAIN(ServerHostileTest)
#include "test_server_hostile.moc"
