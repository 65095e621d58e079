// Many accounts pushing, pulling and reviewing at once against mnemara-server on loopback:
// one process on its SQLite file, or several on one PostgreSQL database with each request
// sent to the next process in turn, as a load balancer would (a request that finds its
// process gone goes to the next one, the same request again). Optionally one process is
// killed (SIGKILL) halfway and started again. Then a check that the database stored every
// accepted operation and review exactly once, with each card's version counting its
// accepted writes without a gap. Run: scripts/load [CLIENTS] [SECONDS] [options] (or
// build/bin/mnemara-load SERVER [CLIENTS] [SECONDS] [options]); options:
//   --servers N          processes (more than one needs --database)
//   --database URL       a PostgreSQL database to use, empty (default: a SQLite file)
//   --db-connections N   each process's pool of database connections
//   --kill-one           SIGKILL the first process halfway through, then start it again

#include "json/json.h"
#include "server_store.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <httplib.h>
#include <csignal>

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
// A push carries these ten new cards and up to five edits of cards already accepted: 10 operations
// in a client's first push, when no card is known yet, and 15 once earlier cards exist.
constexpr int cardsPerPush = 10;
constexpr int updatesPerPush = 5;

// main clamps the numbers before use: clients 1 to 500, seconds 1 to 600, servers 1 to 16,
// databaseConnections 1 to 200.
struct Options {
    QString program;
    int clients = 20;
    int seconds = 20;
    int servers = 1;
    QString database;  // empty: a SQLite file of the first server's
    int databaseConnections = 8;
    bool killOne = false;
};

// The processes, their folders, and the mail log they share.
struct Servers {
    // Declared before ports because members are initialised in order of declaration and the size
    // of ports is read from options.
    Options options;
    // Removed with everything in it when Servers is destroyed, so whatever reads the SQLite file
    // must do so while this object lives. The processes are declared later and are therefore
    // destroyed first.
    QTemporaryDir dir;
    std::vector<std::unique_ptr<QProcess>> processes;
    // 0 means the process takes no requests at the moment. Atomic because the main thread changes
    // a port in kill and start while the client threads read it. Atomics cannot be moved, so the
    // vector gets its full size in the constructor.
    std::vector<std::atomic<int>> ports;

    explicit Servers(Options o) : options(std::move(o)), ports(std::size_t(options.servers)) {}

    QString mailLog() const { return dir.filePath("mail.log"); }
    QString database() const
    {
        // The path has to agree with the data folder that start gives process 0, data-0.
        return options.database.isEmpty() ? QStringLiteral("sqlite:") + dir.filePath("data-0/server.sqlite")
                                          : options.database;
    }

    bool startAll()
    {
        processes.resize(std::size_t(options.servers));
        for (int i = 0; i < options.servers; ++i)
            if (!start(i))
                return false;
        return true;
    }

    // Starts process i on a port the system picks (listening on port 0) and learns the number from
    // the line the process prints. False when the output ends or pauses for ten seconds before
    // that line has come. Also used to start a killed process again, which then usually has
    // another port.
    bool start(int i)
    {
        auto &process = processes[std::size_t(i)];
        process = std::make_unique<QProcess>();
        // Stays 0 until the process has said where it serves, so sessions pass over it meanwhile.
        ports[std::size_t(i)] = 0;
        // Every client comes from 127.0.0.1: as a proxy would, each names its own address in
        // X-Forwarded-For, so the sign-in limits per client apply to each separately.
        QStringList arguments{"--data", dir.filePath(QStringLiteral("data-%1").arg(i)), "--listen", "127.0.0.1:0",
                              "--mail-log", mailLog(), "--quiet", "--tts-command", "", "--trusted-proxy", "127.0.0.1",
                              "--media", dir.filePath("media"), "--db-connections",
                              QString::number(options.databaseConnections)};
        if (!options.database.isEmpty())
            arguments << "--database" << options.database;
        process->start(options.program, arguments);
        QString output;
        static const QRegularExpression serving(QStringLiteral("serving http://127\\.0\\.0\\.1:(\\d+)/v1/"));
        // Output may arrive in pieces, so it is gathered and the whole of it matched again after
        // each read; a line cut in the middle matches once its rest has come.
        while (process->waitForReadyRead(10'000)) {
            output += QString::fromUtf8(process->readAllStandardOutput());
            if (const auto match = serving.match(output); match.hasMatch()) {
                ports[std::size_t(i)] = match.captured(1).toInt();
                return true;
            }
        }
        std::fprintf(stderr, "mnemara-load: server %d: %s\n", i, process->readAllStandardError().constData());
        return false;
    }

    // The port is cleared before the signal, so that new attempts already go elsewhere; requests
    // under way lose their connection and are sent again by Session::call. Waiting for the end
    // lets start put a new process in this place.
    void kill(int i)
    {
        ports[std::size_t(i)] = 0;
        ::kill(pid_t(processes[std::size_t(i)]->processId()), SIGKILL);
        processes[std::size_t(i)]->waitForFinished(10'000);
    }

    // Asks the processes to end and waits for them one after another, up to 30 seconds each, so
    // that they can finish their work before the database is checked.
    void stopAll()
    {
        for (auto &process : processes) {
            process->terminate();
            process->waitForFinished(30'000);
        }
    }

    // The code mailed to `email`, once it is in the mail log.
    std::string code(const std::string &email) const
    {
        // The mail is written by another process and may come after the answer to the request, so
        // the log is read again every 10 ms, 500 times, about five seconds in all. Without a
        // matching line the result is an empty string.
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
    // Set by main before the threads start. The ids, the e-mail address, the device id and the
    // forwarded address are all made from it, which keeps clients apart. During the run a Client
    // is changed by its own thread alone, so it needs no lock.
    int index = 0;
    std::string userId;
    std::string token;
    std::map<std::string, std::int64_t> versions;  // card id → version the server answered
    std::map<std::string, int> writes;             // card id → accepted writes (create, updates, reviews)
    std::vector<std::string> acceptedOperations;
    std::vector<std::string> acceptedReviews;
    // One entry a call, failed ones included; its size also serves as the request count that
    // maxRequestsPerClient limits.
    std::vector<double> latenciesMs;
    int errors = 0;
    int resent = 0;  // requests sent again to another server
    std::string firstError;
    // Counts over all kinds of id together, so no two ids of a client share a number.
    int sequence = 0;

    // For client 3 the deck is load-3-deck-1 and the operation that creates it load-3-op-2.
    std::string id(const char *kind) { return "load-" + std::to_string(index) + "-" + kind + "-" + std::to_string(++sequence); }
};

// One client's view of the servers: it picks the server for a request, keeps the connections and
// records latency, errors and resends in the Client. It belongs to one thread and holds
// references, so the Servers and the Client must outlive it.
class Session {
public:
    Session(const Servers &servers, Client &client) : servers_(servers), client_(client), next_(client.index)
    {
        const std::string address = "10.0." + std::to_string(client.index / 250) + "." + std::to_string(client.index % 250 + 1);
        headers_ = {{"X-Forwarded-For", address}};
    }

    // The answer's JSON when the status is 200; none (and an error counted) otherwise. Each
    // request goes to the next server; one that cannot be reached, or drops the request
    // (killed in the middle), is passed over and the same request sent to the next, as a
    // load balancer would: a push or review whose answer was lost is answered "duplicate".
    std::optional<Json> call(const std::string &method, const std::string &path, const Json &body = nullptr)
    {
        // A copy for this call: the token is missing until signIn has stored it, and adding it to
        // headers_ would pile up one more Authorization header with every call.
        httplib::Headers headers = headers_;
        if (!client_.token.empty())
            headers.emplace("Authorization", "Bearer " + client_.token);
        // Taken before the first attempt, so the latency includes the pauses and resends, as a
        // user would feel them.
        const auto started = Clock::now();
        // Stands as the result when every attempt finds its server's port at 0 and nothing is
        // sent; the call then counts as a connection error.
        httplib::Result result(nullptr, httplib::Error::Connection);
        // Fifty attempts with 20 ms between them bridge about a second of refused connections, and
        // longer when attempts wait for an answer first.
        for (int attempt = 0; attempt < 50; ++attempt) {
            // Moves on with every attempt, not just every call, so a retry reaches another server
            // when there is one. With two servers client 3 begins at server 1, then takes 0, 1 and
            // so on.
            const int server = next_++ % int(servers_.ports.size());
            // Read once, so the check for 0 and the connection use the same port even if the main
            // thread changes it in between.
            const int port = servers_.ports[std::size_t(server)];
            // Nothing was sent, so this does not count as a resend, though it uses up an attempt.
            if (port == 0) {
                QThread::msleep(20);
                continue;
            }
            httplib::Client &http = _client(server, port);
            // The body is the same on every attempt, operation ids included; that is what lets the
            // server recognise a repeated write.
            result = method == "GET" ? http.Get(("/v1/" + path).c_str(), headers)
                                     : http.Post(("/v1/" + path).c_str(), headers, body.dump(), "application/json");
            // True for any HTTP answer, whatever its status: a 500 ends the loop and is reported
            // below, and only a request without an answer is tried again.
            if (result)
                break;
            ++client_.resent;
            QThread::msleep(20);
        }
        client_.latenciesMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
        if (!result || result->status != 200) {
            // Increments after comparing, so just the first error's text is kept while all are
            // counted.
            if (client_.errors++ == 0)
                client_.firstError = method + " " + path + ": "
                                     + (result ? std::to_string(result->status) + " " + result->body
                                               : httplib::to_string(result.error()));
            return std::nullopt;
        }
        return parseJson(QByteArray::fromStdString(result->body));
    }

private:
    // A kept-alive connection to each server, made again when it came back on another port.
    httplib::Client &_client(int server, int port)
    {
        // A server seen for the first time gets an empty slot here. The returned reference holds
        // until a later call replaces the slot, so it must not be kept across attempts.
        auto &slot = clients_[server];
        if (!slot.second || slot.first != port) {
            slot = {port, std::make_unique<httplib::Client>("127.0.0.1", port)};
            slot.second->set_keep_alive(true);
            // A server that is silent for longer counts as unreachable, and the request is sent
            // again.
            slot.second->set_read_timeout(std::chrono::seconds(30));
        }
        return *slot.second;
    }

    const Servers &servers_;
    Client &client_;
    httplib::Headers headers_;
    // Starts at the client's index, so that clients do not all begin at the same server. Unsigned,
    // so the remainder taken from it is never negative.
    unsigned next_;
    // Server index to the port its connection was made for and the connection itself.
    std::map<int, std::pair<int, std::unique_ptr<httplib::Client>>> clients_;
};

// Asks for a code, waits for it in the mail log and trades it for a token. The token stored in the
// client makes every later call an authorised one; the user id is what check looks up rows by.
// False when either request fails, and then both stay empty.
bool signIn(Session &session, Client &client, const Servers &server)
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

// Builds one entry of a push. base is the version the change is made on: 0 for a new record, else
// the version the server last answered. The payload goes under a key named like the entity type,
// "card" or "deck".
Json operation(Client &client, const std::string &entityType, const std::string &entityId, std::int64_t base, Json payload)
{
    // Braced lists are evaluated from left to right, so id("op") raises the sequence before
    // client_sequence reads it: operation load-3-op-2 carries client_sequence 2. Taking the id
    // after the sequence would break that match.
    Json op{{"operation_id", client.id("op")}, {"device_id", "load-device-" + std::to_string(client.index)},
            {"client_sequence", client.sequence},
            {"dependencies", Json::array()},   {"entity_type", entityType},
            {"entity_id", entityId},           {"action", "upsert"},
            {"base_version", base}};
    op[entityType] = std::move(payload);
    return op;
}

// Sends new cards and edits of known ones in a single request, then books the results. cardIds
// runs parallel to ops, because results are matched to cards by position; whatever adds an
// operation must add its card id too.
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
    // versions changes only when results are booked, so this loop sees cards of earlier pushes and
    // not the ones just made above. The map is in string order and the loop starts at its front,
    // so the same few cards are edited again and again and reach high versions.
    for (const auto &[cardId, version] : client.versions) {
        // Lets the counts 0 to 4 through and stops at 5, which gives five edits at most.
        if (updates++ == updatesPerPush)
            break;
        cardIds.push_back(cardId);
        ops.push_back(operation(client, "card", cardId, version,
                                Json{{"deck_id", deckId}, {"card_type", "basic"},
                                     {"fields", {{"front", "word " + cardId}, {"back", "v" + std::to_string(version)}}},
                                     {"tags", Json::array({"load", "edited"})}}));
    }
    // When no attempt brings a 200, nothing of this push is booked. Had a server stored its cards
    // all the same, check would find more cards than the client knows of.
    const auto answer = session.call("POST", "sync/push", Json{{"ops", ops}});
    if (!answer)
        return;
    const Json &results = (*answer)["results"];
    for (std::size_t i = 0; i < results.size() && i < cardIds.size(); ++i) {
        const Json &result = results[i];
        // "duplicate": applied by a request whose answer was lost, before it was sent again.
        if (result["status"] != "accepted" && result["status"] != "duplicate") {
            if (client.errors++ == 0)
                client.firstError = "push result " + result.dump();
            continue;
        }
        client.acceptedOperations.push_back(result["operation_id"].get<std::string>());
        // The answered version is the base of the card's next edit or review.
        client.versions[cardIds[i]] = result["card"]["version"].get<std::int64_t>();
        // Counted apart from the version the server answers, so that check can hold one against
        // the other: a card created, edited twice and reviewed once has four writes and must be at
        // version 4.
        ++client.writes[cardIds[i]];
    }
}

// Reviews one known card, chosen by the round so that reviews spread over the collection. As run
// calls this when round % 4 is 1 or 2, the ratings sent are 2 and 3.
void review(Session &session, Client &client, int round)
{
    // Happens when no push has succeeded yet; the remainder below would otherwise divide by zero.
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
    // A review is a write to the card as well. Without the new version the next edit would be
    // based on an old one.
    card->second = (*answer)["card"]["version"].get<std::int64_t>();
    ++client.writes[card->first];
}

// Reads what is new since the last pull, page by page. The cursor belongs to the caller and lives
// through the whole run: empty at first, for everything, and later where the last page ended.
// After a failed page it stays at the last good one, and the next pull goes on from there.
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

// The life of one client on its thread: sign in, create a deck, then work in rounds until the time
// or the request limit is reached. Both limits are looked at between rounds, so a round already
// begun is finished, a pull down to its last page.
void run(Client &client, const Servers &server, Clock::time_point end, std::atomic<int> &ready)
{
    Session session(server, client);
    if (!signIn(session, client, server))
        return;
    const std::string deckId = client.id("deck");
    const auto deck = session.call("POST", "sync/push",
                                   Json{{"ops", Json::array({operation(client, "deck", deckId, 0,
                                                                       Json{{"name", "Load"}, {"description", ""}, {"color", ""}})})}});
    // The deck's operation is checked like the others, but it is not entered in writes, which
    // counts cards alone.
    if (deck && (*deck)["results"][0]["status"] == "accepted")
        client.acceptedOperations.push_back((*deck)["results"][0]["operation_id"].get<std::string>());
    // Reached after signing in; main compares the count with the number of clients, so one that
    // could not sign in fails the run.
    ++ready;
    std::string cursor;
    for (int round = 0; Clock::now() < end && int(client.latenciesMs.size()) < maxRequestsPerClient; ++round) {
        // Four rounds make a cycle: a push, two reviews and a pull. The push comes first so that
        // there are cards to review.
        switch (round % 4) {
        case 0: push(session, client, deckId); break;
        case 3: pull(session, cursor); break;
        default: review(session, client, round); break;
        }
    }
}

// The database against what the clients were told; the count of mismatches.
int check(const QString &database, const std::vector<Client> &clients)
{
    // Opened directly and not through a server, so the check sees what is stored and not what a
    // server would answer.
    std::unique_ptr<server::ServerStore> store;
    try {
        store = server::openServerStore(database, 1);
    } catch (const std::exception &error) {
        std::printf("check: %s\n", error.what());
        // A database that cannot be opened counts as a mismatch, so the run does not pass
        // unchecked.
        return 1;
    }
    int mismatches = 0;
    // Counts every mismatch but prints the first ten, lest one fault fill the screen.
    const auto expect = [&](bool ok, const std::string &what) {
        if (!ok && mismatches++ < 10)
            std::printf("check: %s\n", what.c_str());
    };
    store->transaction([&](server::SqlSession &db) {
        // The first column of the first row, or -1 without a row. No expected count or version is
        // -1, so a card that is missing altogether shows up as a mismatch. An empty b means that
        // the statement has $1 alone.
        const auto count = [&](const char *sql, const std::string &a, const std::string &b = {}) {
            const server::SqlRows rows = b.empty() ? db.query(sql, QString::fromStdString(a))
                                                   : db.query(sql, QString::fromStdString(a), QString::fromStdString(b));
            return rows.empty() ? std::int64_t(-1) : rows.integer(0, 0);
        };
        // A client that did not sign in has an empty user id and nothing booked, so it adds no
        // mismatch here; the count of ready clients in main catches it.
        for (const Client &client : clients) {
            for (const std::string &op : client.acceptedOperations)
                expect(count("SELECT COUNT(*) FROM applied_ops WHERE user_id = $1 AND operation_id = $2", client.userId, op) == 1,
                       "operation " + op + " not stored exactly once");
            for (const std::string &op : client.acceptedReviews)
                expect(count("SELECT COUNT(*) FROM reviews WHERE user_id = $1 AND operation_id = $2", client.userId, op) == 1,
                       "review " + op + " not stored exactly once");
            // A lower version than writes means that an accepted write was lost, a higher one that
            // some write was applied twice or without the client's knowledge.
            for (const auto &[cardId, writes] : client.writes)
                expect(count("SELECT version FROM cards WHERE user_id = $1 AND id = $2", client.userId, cardId) == writes,
                       "card " + cardId + " is not at version " + std::to_string(writes));
            // Finds cards the loop above cannot, because no client was told about them.
            expect(count("SELECT COUNT(*) FROM cards WHERE user_id = $1", client.userId) == std::int64_t(client.writes.size()),
                   "user " + client.userId + " has other cards than accepted");
            // Each user's log places were handed out once each (the index holds that) and
            // every review has one.
            expect(count("SELECT COUNT(*) FROM reviews WHERE user_id = $1 AND seq IS NULL", client.userId) == 0,
                   "user " + client.userId + " has reviews without a place in the log");
        }
    });
    return mismatches;
}

// Reorders values but keeps them all, so it can be called again on the same vector for another
// fraction.
double percentile(std::vector<double> &values, double fraction)
{
    if (values.empty())
        return 0;
    // Rounds down to an existing value instead of interpolating: of 200 values, 0.99 gives 197.01
    // and so index 197. 1.0 gives the last index, the maximum.
    const auto at = values.begin() + std::ptrdiff_t(fraction * double(values.size() - 1));
    // Puts the wanted value in its sorted place without sorting the rest.
    std::nth_element(values.begin(), at, values.end());
    return *at;
}

} // namespace

// Exit status 0 is a run that met every condition of the last line, 1 a failed one, and 2 wrong
// arguments or a database that already holds accounts.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    Options options;
    QStringList numbers;
    bool usable = !arguments.isEmpty();
    for (qsizetype i = 0; usable && i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        // An option that lacks its value matches none of the branches that need one and ends at
        // the "--" test, which makes the arguments unusable.
        const bool hasValue = i + 1 < arguments.size();
        if (argument == QStringLiteral("--servers") && hasValue)
            options.servers = std::clamp(arguments[++i].toInt(), 1, 16);
        else if (argument == QStringLiteral("--database") && hasValue)
            options.database = arguments[++i];
        else if (argument == QStringLiteral("--db-connections") && hasValue)
            options.databaseConnections = std::clamp(arguments[++i].toInt(), 1, 200);
        else if (argument == QStringLiteral("--kill-one"))
            options.killOne = true;
        else if (argument.startsWith(QStringLiteral("--")))
            usable = false;
        else
            numbers << argument;
    }
    // Several servers need a shared database, since the SQLite file lies in the data folder of the
    // first one.
    if (!usable || numbers.isEmpty() || numbers.size() > 3 || (options.servers > 1 && options.database.isEmpty())) {
        std::fprintf(stderr, "usage: mnemara-load SERVER_PROGRAM [CLIENTS] [SECONDS] [--servers N --database URL] "
                             "[--db-connections N] [--kill-one]\n");
        return 2;
    }
    options.program = numbers[0];
    // Text that is not a number converts to 0 and is raised to 1 by the clamp.
    options.clients = std::clamp(numbers.size() > 1 ? numbers[1].toInt() : 20, 1, 500);
    options.seconds = std::clamp(numbers.size() > 2 ? numbers[2].toInt() : 20, 1, 600);

    Servers servers(options);
    if (!options.database.isEmpty()) {
        // The check counts each account's rows: another run's would be counted too.
        try {
            // Lives in this block alone, so the connection is closed before the servers start.
            const auto store = server::openServerStore(options.database, 1);
            if (store->transaction([](server::SqlSession &db) { return db.query("SELECT COUNT(*) FROM users").integerOrZero(); }) > 0) {
                std::fprintf(stderr, "mnemara-load: %s holds accounts already; give it an empty database\n",
                             qPrintable(options.database));
                return 2;
            }
        } catch (const std::exception &error) {
            std::fprintf(stderr, "mnemara-load: %s\n", error.what());
            return 1;
        }
    }
    if (!servers.startAll()) {
        std::fprintf(stderr, "mnemara-load: the server did not start\n");
        return 1;
    }
    // Sized once and not grown afterwards: the threads hold references to the elements, which a
    // reallocation would leave dangling.
    std::vector<Client> clients(static_cast<std::size_t>(options.clients));
    for (int i = 0; i < options.clients; ++i)
        clients[std::size_t(i)].index = i;
    std::atomic<int> ready = 0;
    const auto started = Clock::now();
    // One end for all clients, fixed before they sign in, so signing in takes its share of the
    // measured time.
    const auto end = started + std::chrono::seconds(options.seconds);
    // Stays true without --kill-one, so that the exit status depends on a restart only when there
    // was a kill.
    bool restarted = true;
    {
        // Leaving this block joins the threads, since a jthread joins when destroyed. After it the
        // clients can be read without a lock.
        std::vector<std::jthread> threads;
        for (Client &client : clients)
            threads.emplace_back([&] { run(client, servers, end, ready); });
        if (options.killOne) {
            // Whole seconds are divided, rounding down: 20 gives 10, 21 also 10, and a run of 1
            // second kills at once.
            std::this_thread::sleep_until(started + std::chrono::seconds(options.seconds) / 2);
            servers.kill(0);
            std::printf("load: killed server 0 (SIGKILL) at %.1f s\n",
                        std::chrono::duration<double>(Clock::now() - started).count());
            // Keeps the server away for a while, so that clients really meet its absence and have
            // to go elsewhere or wait.
            QThread::msleep(500);
            restarted = servers.start(0);
        }
    }
    // Measured after the join, so it includes requests that ran past the end, as the request count
    // does.
    const double elapsed = std::chrono::duration<double>(Clock::now() - started).count();
    // Must come before check, which would otherwise count rows while servers might still be
    // writing.
    servers.stopAll();

    std::vector<double> latencies;
    int errors = 0, resent = 0;
    std::size_t operations = 0, reviews = 0;
    for (const Client &client : clients) {
        latencies.insert(latencies.end(), client.latenciesMs.begin(), client.latenciesMs.end());
        errors += client.errors;
        resent += client.resent;
        operations += client.acceptedOperations.size();
        reviews += client.acceptedReviews.size();
        if (client.errors > 0)
            std::printf("client %d: %d errors, the first: %s\n", client.index, client.errors, client.firstError.c_str());
    }
    const int mismatches = check(servers.database(), clients);
    // Requests are calls, however many attempts each took; resends are reported separately.
    std::printf("load: %d clients, %d server%s on %s (pool %d) for %.1f s (%d signed in): %zu requests, %.0f "
                "requests/s\n",
                options.clients, options.servers, options.servers > 1 ? "s" : "",
                options.database.isEmpty() ? "SQLite" : "PostgreSQL", options.databaseConnections, elapsed, ready.load(),
                latencies.size(), double(latencies.size()) / elapsed);
    std::printf("load: latency p50 %.1f ms, p99 %.1f ms (goal < 250 ms), max %.1f ms\n", percentile(latencies, 0.5),
                percentile(latencies, 0.99), percentile(latencies, 1.0));
    if (options.killOne)
        std::printf("load: requests sent again to another server: %d; killed server %s\n", resent,
                    restarted ? "started again" : "DID NOT START AGAIN");
    std::printf("load: %zu operations and %zu reviews accepted; errors %d (goal 0); stored exactly once with "
                "gap-free versions: %s\n",
                operations, reviews, errors, mismatches == 0 ? "yes" : "NO");
    // The latency goal is printed but does not decide the status; errors, mismatches, a failed
    // restart and clients that did not sign in do.
    return errors == 0 && mismatches == 0 && restarted && ready == options.clients ? 0 : 1;
}
