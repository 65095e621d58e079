/*
 * Runs the account server inside the test process and talks to it over HTTP on the loopback
 * address. The constructor fills the options, lets the caller adjust them and starts the server; a
 * restart destroys it and builds another from the same options, so port and data carry over. A
 * request that gets no answer throws, while an HTTP error status is handed back in the Reply. The
 * server reads its time through a hook from a value the test moves, under a mutex. Signing in
 * takes the one-time code from the mail log.
 */
#include "test_server.h"

#include "postgres_cluster.h"
#include "server_store.h"

#include <httplib.h>

#include <QDir>
#include <QFile>

#include <atomic>
#include <stdexcept>

namespace mnemara::test {

namespace {

httplib::Headers headersFor(const QString &token)
{
    httplib::Headers headers;
    // An empty token sends no Authorization header, which is how a test makes a request without
    // signing in.
    if (!token.isEmpty())
        headers.emplace("Authorization", "Bearer " + token.toStdString());
    return headers;
}

TestServer::Reply replyOf(const httplib::Result &result)
{
    // Without a response there is nothing for result-> to point at, so this check has to come
    // first.
    if (!result)
        throw std::runtime_error("request failed: " + httplib::to_string(result.error()));
    TestServer::Reply reply{result->status, Json(), result->body, result->get_header_value("Content-Type"),
                            result->get_header_value("Retry-After")};
    // Only the start is compared, so "application/json; charset=utf-8" counts too. A body that
    // does not parse leaves json null, with the raw text still in body.
    if (reply.contentType.rfind("application/json", 0) == 0)
        reply.json = parseJson(QByteArray::fromStdString(result->body)).value_or(Json());
    return reply;
}

} // namespace

TestServer::TestServer(const std::function<void(server::ServerOptions &)> &configure)
    : now_(QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC))
{
    // Port 0 asks the system for a free port; start() then stores the one it got.
    options_.port = 0;
    options_.dataDir = dir_.path();
    options_.mailLog = dir_.filePath(QStringLiteral("mail.log"));
    options_.ttsCommand = QString();
    options_.logRequests = false;
    // Every request of a test comes from one loopback address, and tests sign the same
    // address in many times: the sign-in limits are raised out of the way unless a test sets them.
    options_.signIn = {100'000, 100'000, 100'000, 100'000, 100'000, 100'000};
    options_.connections.connectionsPerClient = 1'000;
    options_.database = onPostgres() ? newPostgresDatabase()
                                     : QStringLiteral("sqlite:") + dir_.filePath(QStringLiteral("server.sqlite"));
    // Comes after the defaults, so the caller can override them, and before start(), which hands
    // the options to the server.
    if (configure)
        configure(options_);
    start();
}

// server_ is declared last and so destroyed first, while the clock, the mutex its hook locks and
// the data folder still exist.
TestServer::~TestServer() = default;

bool TestServer::onPostgres()
{
    return qgetenv("MNEMARA_TEST_DATABASE") == "postgresql";
}

QString TestServer::newPostgresDatabase()
{
    // Each server's database is a copy of one made and migrated once: a copy takes a few
    // milliseconds, a migration far longer.
    static const std::string templateName = [] {
        const std::string name = "mnemara_template";
        const std::string conninfo = PostgresCluster::shared().createDatabase(name);
        // The store is wanted only for its migration and is not kept: PostgreSQL refuses to copy a
        // template database that still has other connections.
        server::openServerStore(QString::fromStdString(conninfo), 1);
        return name;
    }();
    static std::atomic<int> made = 0;
    return QString::fromStdString(
        PostgresCluster::shared().createDatabase("server_" + std::to_string(++made), templateName));
}

void TestServer::sql(const std::function<void(server::SqlSession &)> &work) const
{
    // Opens the database by its URL, not through server_, so it also works while the server is
    // stopped, as inside the callback of restart().
    server::openServerStore(options_.database, 1)->transaction(work);
}

void TestServer::start()
{
    server::ServerHooks hooks;
    hooks.now = [this] { return now(); };
    server_ = std::make_unique<server::AccountServer>(options_, hooks);
    port_ = server_->start();
    // Keeps the chosen port for the next start: clients that were given baseUrl() before a restart
    // still reach the server after it.
    options_.port = port_;
}

void TestServer::restart(const std::function<void()> &whileStopped)
{
    // The old server has to go first: it holds the port the new one will ask for, and whileStopped
    // may change the data under it.
    server_.reset();
    if (whileStopped)
        whileStopped();
    start();
}

void TestServer::restartWith(const std::function<void(server::ServerOptions &)> &configure)
{
    // The changes are made to options_ itself, so they also hold for later restarts.
    restart([&] { configure(options_); });
}

QDateTime TestServer::now() const
{
    std::lock_guard lock(mutex_);
    return now_;
}

void TestServer::advance(qint64 seconds)
{
    std::lock_guard lock(mutex_);
    // Moves the server's time only. A SyncDevice has a clock of its own, which starts from the
    // time it was given.
    now_ = now_.addSecs(seconds);
}

QString TestServer::lastCode(const QString &email) const
{
    // The development mail log: a line "email code" per code sent.
    QFile log(options_.mailLog);
    // With no log file to open, the answer is an empty code, not an error.
    if (!log.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QString code;
    // Later lines replace earlier ones, so the last code logged for the address is returned. The
    // empty piece after the final line break has one part and is skipped.
    for (const QByteArray &line : log.readAll().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 2 && QString::fromUtf8(parts[0]) == email)
            code = QString::fromUtf8(parts[1]);
    }
    return code;
}

namespace {

// Some answers are megabytes: a slow build (the sanitizers) needs longer than the
// library's five seconds to produce them.
std::unique_ptr<httplib::Client> clientOn(int port)
{
    auto client = std::make_unique<httplib::Client>("127.0.0.1", port);
    client->set_read_timeout(60, 0);
    return client;
}

} // namespace

TestServer::Reply TestServer::get(const std::string &path, const QString &token) const
{
    return replyOf(clientOn(port_)->Get(("/v1/" + path).c_str(), headersFor(token)));
}

TestServer::Reply TestServer::post(const std::string &path, const Json &body, const QString &token) const
{
    return postRaw(path, body.dump(), token);
}

TestServer::Reply TestServer::postRaw(const std::string &path, const std::string &body, const QString &token) const
{
    // The body is sent as it is but still labelled as JSON, so malformed text can be tested as a
    // JSON request.
    return replyOf(clientOn(port_)->Post(("/v1/" + path).c_str(), headersFor(token), body, "application/json"));
}

TestServer::Reply TestServer::patch(const std::string &path, const Json &body, const QString &token) const
{
    return replyOf(clientOn(port_)->Patch(("/v1/" + path).c_str(), headersFor(token), body.dump(), "application/json"));
}

TestServer::Reply TestServer::del(const std::string &path, const QString &token) const
{
    return replyOf(clientOn(port_)->Delete(("/v1/" + path).c_str(), headersFor(token)));
}

TestServer::Session TestServer::signIn(const QString &email, const QString &deviceId)
{
    const Reply requested = post("auth/request-code", Json{{"email", toStd(email)}});
    if (requested.status != 200)
        throw std::runtime_error("request-code answered " + std::to_string(requested.status));
    const Reply verified = post("auth/verify-code", Json{{"email", toStd(email)},
                                                         {"code", toStd(lastCode(email))},
                                                         {"device_id", toStd(deviceId)},
                                                         {"device_name", "test"}});
    if (verified.status != 200)
        throw std::runtime_error("verify-code answered " + std::to_string(verified.status));
    return {toQString(verified.json["access_token"].get<std::string>()),
            toQString(verified.json["refresh_token"].get<std::string>()), verified.json["user"]};
}

QString TestServer::speechProgram(const QString &folder, const QString &name, const QByteArray &body)
{
    const QString path = folder + u'/' + name;
    QFile file(path);
    // The script walks its arguments: -w sets $out, -f sets $in, others are dropped one at a time.
    // With "-v es -w a.wav -f t.txt", -v and es are dropped, then out is a.wav and in is t.txt.
    if (!file.open(QIODevice::WriteOnly)
        || file.write("#!/bin/sh\n"
                      "while [ $# -gt 0 ]; do case \"$1\" in -w) out=\"$2\"; shift 2;; -f) in=\"$2\"; shift 2;; *) shift;; "
                      "esac; done\n"
                      + body)
               < 0)
        throw std::runtime_error("cannot write " + path.toStdString());
    // Closed before it is made executable: Linux will not run a file that is still open for
    // writing.
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

QString TestServer::fakeSpeechProgram(const QString &folder)
{
    return speechProgram(folder, QStringLiteral("fake-speech"), "cat \"$in\" > \"$out\"\n");
}

} // namespace mnemara::test
