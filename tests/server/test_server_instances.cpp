// Two mnemara-server processes on one PostgreSQL database, as behind a load balancer: what
// one hands out the other knows, they count sign-in limits together, and a job the one
// took when it died the other finishes.
#include "json/json.h"
#include "server_process.h"
#include "test_server.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <httplib.h>

#include <thread>

using namespace mnemara;
using test::ServerProcess;

namespace {

struct Answer {
    int status = -1;
    Json json;
};

Answer call(int port, const std::string &method, const std::string &path, const Json &body = nullptr,
            const QString &token = {})
{
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(30, 0);
    httplib::Headers headers;
    if (!token.isEmpty())
        headers.emplace("Authorization", "Bearer " + token.toStdString());
    const std::string url = "/v1/" + path;
    const auto result = method == "GET" ? client.Get(url.c_str(), headers)
                                        : client.Post(url.c_str(), headers, body.dump(), "application/json");
    if (!result)
        return {};
    return {result->status, parseJson(QByteArray::fromStdString(result->body)).value_or(Json())};
}

// Servers sharing one database, one media folder and one mail log.
struct Deployment {
    QTemporaryDir dir;
    QString database = test::TestServer::newPostgresDatabase();

    QString mailLog() const { return dir.filePath(QStringLiteral("mail.log")); }

    ServerProcess start(const QString &name, const QString &speech = {}, const QStringList &more = {}) const
    {
        return ServerProcess(QStringLiteral(MNEMARA_SERVER_PATH),
                             QStringList{"--data", dir.filePath(name), "--database", database, "--media",
                                         dir.filePath(QStringLiteral("media")), "--mail-log", mailLog(),
                                         "--tts-command", speech, "--quiet"}
                                 + more);
    }

    QString lastCode(const QString &email) const
    {
        QFile log(mailLog());
        QString code;
        if (log.open(QIODevice::ReadOnly))
            for (const QByteArray &line : log.readAll().split('\n'))
                if (line.startsWith(email.toUtf8() + ' '))
                    code = QString::fromUtf8(line.mid(email.size() + 1));
        return code;
    }

    // The code mailed through one server, checked by the other: it hashes codes with the
    // secret they share.
    QString signIn(int mailing, int checking, const QString &email, const std::string &device) const
    {
        if (call(mailing, "POST", "auth/request-code", Json{{"email", toStd(email)}}).status != 200)
            return {};
        const Answer verified = call(checking, "POST", "auth/verify-code",
                                     Json{{"email", toStd(email)}, {"code", toStd(lastCode(email))},
                                          {"device_id", device}, {"device_name", "test"}});
        return verified.status == 200 ? toQString(verified.json["access_token"].get<std::string>()) : QString();
    }
};

Json cardOp(const std::string &opId, const std::string &cardId, std::int64_t base, const std::string &front)
{
    return Json{{"operation_id", opId},
                {"device_id", "device"},
                {"client_sequence", 1},
                {"dependencies", Json::array()},
                {"entity_type", "card"},
                {"entity_id", cardId},
                {"action", "upsert"},
                {"base_version", base},
                {"card", Json{{"deck_id", "D"}, {"card_type", "basic"}, {"fields", {{"front", front}, {"back", "b"}}},
                              {"tags", Json::array()}}}};
}

Json deckOp()
{
    return Json{{"operation_id", "deck"}, {"device_id", "device"}, {"client_sequence", 1},
                {"dependencies", Json::array()}, {"entity_type", "deck"}, {"entity_id", "D"},
                {"action", "upsert"}, {"base_version", 0},
                {"deck", Json{{"name", "Words"}, {"description", ""}, {"color", ""}}}};
}

// Every change from `cursor` on, page by page: entity id → its version.
std::map<std::string, std::int64_t> pullFrom(int port, const QString &token, std::string &cursor)
{
    std::map<std::string, std::int64_t> seen;
    for (;;) {
        const Answer page = call(port, "GET", "sync/pull?limit=7" + (cursor.empty() ? "" : "&cursor=" + cursor), {}, token);
        if (page.status != 200)
            return {};
        for (const Json &change : page.json["changes"]) {
            const Json &entity = change.contains("card") ? change["card"] : change["deck"];
            seen[entity["id"].get<std::string>()] = entity["version"].get<std::int64_t>();
        }
        cursor = page.json["next_cursor"].get<std::string>();
        if (!page.json["has_more"].get<bool>())
            return seen;
    }
}

} // namespace

class ServerInstancesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // One account's two devices, each on its own server, edit cards at once (one card both)
    // and pull as they go: every device's pulls, from its own cursors, end with what the other
    // server holds, no change skipped, every version handed out once.
    void devicesOnTwoServersConverge()
    {
        const Deployment deployment;
        ServerProcess one = deployment.start("one"), two = deployment.start("two");
        QVERIFY(one.port > 0 && two.port > 0);
        const QString email = QStringLiteral("ada@example.org");
        const QString tokenA = deployment.signIn(one.port, two.port, email, "device-a");
        const QString tokenB = deployment.signIn(two.port, one.port, email, "device-b");
        QVERIFY(!tokenA.isEmpty() && !tokenB.isEmpty());
        QCOMPARE(call(one.port, "POST", "sync/push", Json{{"ops", Json::array({deckOp()})}}, tokenA).status, 200);

        constexpr int rounds = 40;
        struct Device {
            int pushTo, pullPort;
            QString token;
            std::string name;
            std::vector<std::string> cards;  // what it edits; C2 both edit
            std::string cursor;
            std::map<std::string, std::int64_t> seen;  // what its pulls brought, by entity
            int accepted = 0;

            void pull()
            {
                for (const auto &[id, version] : pullFrom(pullPort, token, cursor))
                    seen[id] = std::max(seen[id], version);
            }
        };
        Device a{one.port, two.port, tokenA, "a", {"C1", "C2"}}, b{two.port, one.port, tokenB, "b", {"C2", "C3"}};
        const auto work = [](Device &device) {
            std::map<std::string, std::int64_t> known;  // base versions, as the device knows them
            for (int round = 0; round < rounds; ++round) {
                Json ops = Json::array();
                for (const std::string &card : device.cards) {
                    ops.push_back(cardOp(device.name + std::to_string(round) + card, card, known[card],
                                         device.name + " " + std::to_string(round)));
                }
                const Answer pushed = call(device.pushTo, "POST", "sync/push", Json{{"ops", ops}}, device.token);
                if (pushed.status != 200) {
                    qWarning("push answered %d", pushed.status);
                    return;
                }
                for (const Json &result : pushed.json["results"]) {
                    const Json &state = result.contains("card") ? result["card"] : Json();
                    if (result["status"] == "accepted")
                        ++device.accepted;
                    if (state.is_object())
                        known[state["id"].get<std::string>()] = state["version"].get<std::int64_t>();
                }
                device.pull();
                for (const auto &[id, version] : device.seen)
                    known[id] = std::max(known[id], version);
            }
        };
        std::thread first([&] { work(a); });
        work(b);
        first.join();
        a.pull();
        b.pull();

        std::string fromStart;
        const auto held = pullFrom(one.port, tokenA, fromStart);
        QCOMPARE(held.size(), std::size_t(4));
        QCOMPARE(a.seen, held);
        QCOMPARE(b.seen, held);
        // Each accepted change took the next version of its card: none given twice, none lost.
        std::int64_t versions = 0;
        for (const auto &[id, version] : held)
            versions += id == "D" ? 0 : version;
        QCOMPARE(a.accepted + b.accepted, int(versions));
        QVERIFY2(a.accepted > 0 && b.accepted > 0, qPrintable(QStringLiteral("%1 %2").arg(a.accepted).arg(b.accepted)));
    }

    // Wrong codes sent through either server count together, for the code and for the client.
    void signInLimitsHoldAcrossServers()
    {
        const Deployment deployment;
        ServerProcess one = deployment.start("one"), two = deployment.start("two");
        QVERIFY(one.port > 0 && two.port > 0);
        const QString email = QStringLiteral("bob@example.org");
        const auto guess = [&](int port, const QString &code) {
            return call(port, "POST", "auth/verify-code",
                        Json{{"email", toStd(email)}, {"code", toStd(code)}, {"device_id", "d"}, {"device_name", "x"}})
                .status;
        };
        const auto wrongFor = [](const QString &code) { return code == QStringLiteral("000000") ? "111111" : "000000"; };

        QCOMPARE(call(one.port, "POST", "auth/request-code", Json{{"email", toStd(email)}}).status, 200);
        const QString first = deployment.lastCode(email);
        // Five wrong tries end a code: three here, two there.
        for (const int port : {one.port, two.port, one.port, two.port, one.port})
            QCOMPARE(guess(port, wrongFor(first)), 401);
        QCOMPARE(guess(two.port, first), 401);

        // Ten wrong tries an hour from one client: the six before (a dead code's too), four
        // more split again.
        QCOMPARE(call(two.port, "POST", "auth/request-code", Json{{"email", toStd(email)}}).status, 200);
        const QString second = deployment.lastCode(email);
        for (const int port : {two.port, one.port, two.port, one.port})
            QCOMPARE(guess(port, wrongFor(second)), 401);
        QCOMPARE(guess(one.port, second), 429);
        QCOMPARE(guess(two.port, second), 429);
    }

    // A speech job its server took when it died is taken again by the other once its claim
    // has run out, and finished there.
    void aJobOfAKilledServerIsFinishedByTheOther()
    {
        const Deployment deployment;
        QTemporaryDir tools;
        const QString hanging = test::TestServer::speechProgram(tools.path(), "hanging-speech", "exec sleep 20\n");
        const QString speaking = test::TestServer::fakeSpeechProgram(tools.path());

        ServerProcess dying = deployment.start("dying", hanging, {"--speech-deadline", "3"});
        QVERIFY(dying.port > 0);
        const QString token = deployment.signIn(dying.port, dying.port, QStringLiteral("cy@example.org"), "d");
        QCOMPARE(call(dying.port, "POST", "sync/push", Json{{"ops", Json::array({deckOp(), cardOp("c", "C1", 0, "hola")})}},
                      token)
                     .status,
                 200);
        const Answer queued = call(dying.port, "POST", "cards/C1/tts", Json::object(), token);
        QCOMPARE(queued.status, 202);
        const std::string job = "tts/jobs/" + queued.json["id"].get<std::string>();
        QTRY_COMPARE(call(dying.port, "GET", job, {}, token).json["status"].get<std::string>(), std::string("running"));
        dying.kill();

        ServerProcess other = deployment.start("other", speaking, {"--speech-deadline", "3"});
        QVERIFY(other.port > 0);
        QTRY_COMPARE_WITH_TIMEOUT(call(other.port, "GET", job, {}, token).json["status"].get<std::string>(),
                                  std::string("completed"), 20'000);
        const Json media = call(other.port, "GET", "cards/C1/media", {}, token).json;
        QCOMPARE(media.size(), std::size_t(1));
        QCOMPARE(QDir(deployment.dir.filePath("media")).entryList(QDir::Files).size(), 1);
    }
};

QTEST_GUILESS_MAIN(ServerInstancesTest)
#include "test_server_instances.moc"
