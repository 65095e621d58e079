// Many accounts pushing, pulling and reviewing at once against one mnemara-server process on
// loopback, then a check that the server stored every accepted operation and review exactly
// once, with each card's version counting its accepted writes without a gap. Run:
// scripts/load [CLIENTS] [SECONDS] (or build/bin/mnemara-load SERVER [CLIENTS] [SECONDS]).

#include "json/json.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <httplib.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>

using namespace mnemara;
using Clock = std::chrono::steady_clock;

namespace {

// Every run stops at whichever comes first.
constexpr int maxRequestsPerClient = 5'000;
constexpr int cardsPerPush = 10;
constexpr int updatesPerPush = 5;

struct Server {
    QTemporaryDir dir;
    QProcess process;
    int port = 0;

    QString mailLog() const { return dir.filePath("mail.log"); }
    QString database() const { return dir.filePath("data/server.sqlite"); }

    bool start(const QString &program)
    {
        // Every client comes from 127.0.0.1: as a proxy would, each names its own address in
        // X-Forwarded-For, so the sign-in limits per client apply to each separately.
        process.start(program, {"--data", dir.filePath("data"), "--listen", "127.0.0.1:0", "--mail-log", mailLog(),
                                "--quiet", "--tts-command", "", "--trusted-proxy", "127.0.0.1"});
        QString output;
        static const QRegularExpression serving(QStringLiteral("serving http://127\\.0\\.0\\.1:(\\d+)/v1/"));
        while (process.waitForReadyRead(10'000)) {
            output += QString::fromUtf8(process.readAllStandardOutput());
            if (const auto match = serving.match(output); match.hasMatch()) {
                port = match.captured(1).toInt();
                return true;
            }
        }
        return false;
    }

    void stop()
    {
        process.terminate();
        process.waitForFinished(30'000);
    }

    // The code mailed to `email`, once it is in the mail log.
    std::string code(const std::string &email) const
    {
        for (int attempt = 0; attempt < 500; ++attempt) {
            QFile log(mailLog());
            if (log.open(QIODevice::ReadOnly))
                for (const QByteArray &line : log.readAll().split('\n'))
                    if (line.startsWith(QByteArray::fromStdString(email + ' ')))
                        return line.mid(int(email.size()) + 1).toStdString();
            QThread::msleep(10);
        }
        return {};
    }
};

// What one client sent and the server accepted, for the check afterwards.
struct Client {
    int index = 0;
    std::string userId;
    std::string token;
    std::map<std::string, std::int64_t> versions;  // card id → version the server answered
    std::map<std::string, int> writes;             // card id → accepted writes (create, updates, reviews)
    std::vector<std::string> acceptedOperations;
    std::vector<std::string> acceptedReviews;
    std::vector<double> latenciesMs;
    int errors = 0;
    std::string firstError;
    int sequence = 0;

    std::string id(const char *kind) { return "load-" + std::to_string(index) + "-" + kind + "-" + std::to_string(++sequence); }
};

class Session {
public:
    Session(int port, Client &client) : http_("127.0.0.1", port), client_(client)
    {
        http_.set_keep_alive(true);
        http_.set_read_timeout(std::chrono::seconds(30));
        const std::string address = "10.0." + std::to_string(client.index / 250) + "." + std::to_string(client.index % 250 + 1);
        headers_ = {{"X-Forwarded-For", address}};
    }

    // The answer's JSON when the status is 200; none (and an error counted) otherwise.
    std::optional<Json> call(const std::string &method, const std::string &path, const Json &body = nullptr)
    {
        httplib::Headers headers = headers_;
        if (!client_.token.empty())
            headers.emplace("Authorization", "Bearer " + client_.token);
        const auto started = Clock::now();
        const auto result = method == "GET" ? http_.Get(("/v1/" + path).c_str(), headers)
                                            : http_.Post(("/v1/" + path).c_str(), headers, body.dump(), "application/json");
        client_.latenciesMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
        if (!result || result->status != 200) {
            if (client_.errors++ == 0)
                client_.firstError = method + " " + path + ": "
                                     + (result ? std::to_string(result->status) + " " + result->body
                                               : httplib::to_string(result.error()));
            return std::nullopt;
        }
        return parseJson(QByteArray::fromStdString(result->body));
    }

private:
    httplib::Client http_;
    Client &client_;
    httplib::Headers headers_;
};

bool signIn(Session &session, Client &client, const Server &server)
{
    const std::string email = "load" + std::to_string(client.index) + "@example.org";
    if (!session.call("POST", "auth/request-code", Json{{"email", email}}))
        return false;
    const auto tokens = session.call("POST", "auth/verify-code",
                                     Json{{"email", email}, {"code", server.code(email)},
                                          {"device_id", "load-device-" + std::to_string(client.index)},
                                          {"device_name", "mnemara-load"}});
    if (!tokens)
        return false;
    client.token = (*tokens)["access_token"].get<std::string>();
    client.userId = (*tokens)["user"]["id"].get<std::string>();
    return true;
}

Json operation(Client &client, const std::string &entityType, const std::string &entityId, std::int64_t base, Json payload)
{
    Json op{{"operation_id", client.id("op")}, {"device_id", "load-device-" + std::to_string(client.index)},
            {"client_sequence", client.sequence},
            {"dependencies", Json::array()},   {"entity_type", entityType},
            {"entity_id", entityId},           {"action", "upsert"},
            {"base_version", base}};
    op[entityType] = std::move(payload);
    return op;
}

void push(Session &session, Client &client, const std::string &deckId)
{
    Json ops = Json::array();
    std::vector<std::string> cardIds;
    for (int i = 0; i < cardsPerPush; ++i) {
        const std::string cardId = client.id("card");
        cardIds.push_back(cardId);
        ops.push_back(operation(client, "card", cardId, 0,
                                Json{{"deck_id", deckId}, {"card_type", "basic"},
                                     {"fields", {{"front", "word " + cardId}, {"back", "слово"}}},
                                     {"tags", Json::array({"load"})}}));
    }
    int updates = 0;
    for (const auto &[cardId, version] : client.versions) {
        if (updates++ == updatesPerPush)
            break;
        cardIds.push_back(cardId);
        ops.push_back(operation(client, "card", cardId, version,
                                Json{{"deck_id", deckId}, {"card_type", "basic"},
                                     {"fields", {{"front", "word " + cardId}, {"back", "v" + std::to_string(version)}}},
                                     {"tags", Json::array({"load", "edited"})}}));
    }
    const auto answer = session.call("POST", "sync/push", Json{{"ops", ops}});
    if (!answer)
        return;
    const Json &results = (*answer)["results"];
    for (std::size_t i = 0; i < results.size() && i < cardIds.size(); ++i) {
        const Json &result = results[i];
        if (result["status"] != "accepted") {
            if (client.errors++ == 0)
                client.firstError = "push result " + result.dump();
            continue;
        }
        client.acceptedOperations.push_back(result["operation_id"].get<std::string>());
        client.versions[cardIds[i]] = result["card"]["version"].get<std::int64_t>();
        ++client.writes[cardIds[i]];
    }
}

void review(Session &session, Client &client, int round)
{
    if (client.versions.empty())
        return;
    auto card = client.versions.begin();
    std::advance(card, round % int(client.versions.size()));
    const std::string operationId = client.id("review");
    const auto answer = session.call("POST", "reviews/submit",
                                     Json{{"operation_id", operationId},
                                          {"device_id", "load-device-" + std::to_string(client.index)},
                                          {"card_id", card->first},
                                          {"card_version", card->second},
                                          {"rating", 1 + round % 4},
                                          {"reviewed_at", "2026-01-01T00:00:00.000Z"}});
    if (!answer)
        return;
    client.acceptedReviews.push_back(operationId);
    card->second = (*answer)["card"]["version"].get<std::int64_t>();
    ++client.writes[card->first];
}

void pull(Session &session, std::string &cursor)
{
    for (;;) {
        const auto page = session.call("GET", "sync/pull?limit=200" + (cursor.empty() ? "" : "&cursor=" + cursor));
        if (!page)
            return;
        cursor = (*page)["next_cursor"].get<std::string>();
        if (!(*page)["has_more"].get<bool>())
            return;
    }
}

void run(Client &client, const Server &server, Clock::time_point end, std::atomic<int> &ready)
{
    Session session(server.port, client);
    if (!signIn(session, client, server))
        return;
    const std::string deckId = client.id("deck");
    const auto deck = session.call("POST", "sync/push",
                                   Json{{"ops", Json::array({operation(client, "deck", deckId, 0,
                                                                       Json{{"name", "Load"}, {"description", ""}, {"color", ""}})})}});
    if (deck && (*deck)["results"][0]["status"] == "accepted")
        client.acceptedOperations.push_back((*deck)["results"][0]["operation_id"].get<std::string>());
    ++ready;
    std::string cursor;
    for (int round = 0; Clock::now() < end && int(client.latenciesMs.size()) < maxRequestsPerClient; ++round) {
        switch (round % 4) {
        case 0: push(session, client, deckId); break;
        case 3: pull(session, cursor); break;
        default: review(session, client, round); break;
        }
    }
}

// The server's file against what the clients were told; the count of mismatches.
int check(const QString &path, const std::vector<Client> &clients)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        std::printf("check: cannot open %s\n", qPrintable(path));
        return 1;
    }
    int mismatches = 0;
    const auto count = [&](const char *sql, const std::string &a, const std::string &b = {}) {
        sqlite3_stmt *statement = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
        sqlite3_bind_text(statement, 1, a.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_bind_parameter_count(statement) > 1)
            sqlite3_bind_text(statement, 2, b.c_str(), -1, SQLITE_TRANSIENT);
        const std::int64_t value = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : -1;
        sqlite3_finalize(statement);
        return value;
    };
    const auto expect = [&](bool ok, const std::string &what) {
        if (!ok && mismatches++ < 10)
            std::printf("check: %s\n", what.c_str());
    };
    for (const Client &client : clients) {
        for (const std::string &op : client.acceptedOperations)
            expect(count("SELECT COUNT(*) FROM applied_ops WHERE user_id = ? AND operation_id = ?", client.userId, op) == 1,
                   "operation " + op + " not stored exactly once");
        for (const std::string &op : client.acceptedReviews)
            expect(count("SELECT COUNT(*) FROM reviews WHERE user_id = ? AND operation_id = ?", client.userId, op) == 1,
                   "review " + op + " not stored exactly once");
        for (const auto &[cardId, writes] : client.writes)
            expect(count("SELECT version FROM cards WHERE user_id = ? AND id = ?", client.userId, cardId) == writes,
                   "card " + cardId + " is not at version " + std::to_string(writes));
        expect(count("SELECT COUNT(*) FROM cards WHERE user_id = ?", client.userId) == std::int64_t(client.writes.size()),
               "user " + client.userId + " has other cards than accepted");
    }
    sqlite3_close(db);
    return mismatches;
}

double percentile(std::vector<double> &values, double fraction)
{
    if (values.empty())
        return 0;
    const auto at = values.begin() + std::ptrdiff_t(fraction * double(values.size() - 1));
    std::nth_element(values.begin(), at, values.end());
    return *at;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: mnemara-load SERVER_PROGRAM [CLIENTS] [SECONDS]\n");
        return 2;
    }
    const int clientCount = std::clamp(argc > 2 ? std::atoi(argv[2]) : 20, 1, 500);
    const int seconds = std::clamp(argc > 3 ? std::atoi(argv[3]) : 20, 1, 600);

    Server server;
    if (!server.start(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "mnemara-load: the server did not start\n");
        return 1;
    }
    std::vector<Client> clients(static_cast<std::size_t>(clientCount));
    for (int i = 0; i < clientCount; ++i)
        clients[std::size_t(i)].index = i;
    std::atomic<int> ready = 0;
    const auto started = Clock::now();
    const auto end = started + std::chrono::seconds(seconds);
    {
        std::vector<std::jthread> threads;
        for (Client &client : clients)
            threads.emplace_back([&] { run(client, server, end, ready); });
    }
    const double elapsed = std::chrono::duration<double>(Clock::now() - started).count();
    server.stop();

    std::vector<double> latencies;
    int errors = 0;
    std::size_t operations = 0, reviews = 0;
    for (const Client &client : clients) {
        latencies.insert(latencies.end(), client.latenciesMs.begin(), client.latenciesMs.end());
        errors += client.errors;
        operations += client.acceptedOperations.size();
        reviews += client.acceptedReviews.size();
        if (client.errors > 0)
            std::printf("client %d: %d errors, the first: %s\n", client.index, client.errors, client.firstError.c_str());
    }
    const int mismatches = check(server.database(), clients);
    std::printf("load: %d clients for %.1f s (%d signed in): %zu requests, %.0f requests/s\n", clientCount, elapsed,
                ready.load(), latencies.size(), double(latencies.size()) / elapsed);
    std::printf("load: latency p50 %.1f ms, p99 %.1f ms (goal < 250 ms), max %.1f ms\n", percentile(latencies, 0.5),
                percentile(latencies, 0.99), percentile(latencies, 1.0));
    std::printf("load: %zu operations and %zu reviews accepted; errors %d (goal 0); stored exactly once with "
                "gap-free versions: %s\n",
                operations, reviews, errors, mismatches == 0 ? "yes" : "NO");
    return errors == 0 && mismatches == 0 && ready == clientCount ? 0 : 1;
}
