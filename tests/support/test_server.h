#pragma once

#include "account_server.h"
#include "json/json.h"
#include "sql_session.h"

#include <QDateTime>
#include <QHash>
#include <QTemporaryDir>

#include <memory>
#include <mutex>
#include <string>

namespace mnemara::test {

// mnemara-server running in this process on a free loopback port, with its own data
// folder, a clock the test moves, and its development mail log for the one-time codes. Its
// data is in the SQLite file of the folder, or, when MNEMARA_TEST_DATABASE is "postgresql",
// in a database of its own on the process's private PostgreSQL cluster.
class TestServer {
public:
    // Whether this process's servers keep their data on PostgreSQL.
    static bool onPostgres();
    // A new, empty database for a server on the private cluster (migrated on first use).
    static QString newPostgresDatabase();

    // `configure` adjusts the options before start (admin address, speech program, quota).
    explicit TestServer(const std::function<void(server::ServerOptions &)> &configure = {});
    ~TestServer();

    QString baseUrl() const { return server_->baseUrl(); }
    QString dataDir() const { return dir_.path(); }
    int port() const { return port_; }

    // The URL of the server's database, as --database takes it.
    QString database() const { return options_.database; }
    // Runs `work` in a transaction of the server's database, as the server would (to look
    // at what it stored, or to store what an older server or another process would have).
    void sql(const std::function<void(server::SqlSession &)> &work) const;

    QDateTime now() const;
    void advance(qint64 seconds);
    QString lastCode(const QString &email) const;

    // Stops and starts again on the same folder and port; `whileStopped` runs in between
    // (to change the data file as an older server would have left it).
    void restart(const std::function<void()> &whileStopped = {});
    // Stops and starts again with the options adjusted (a deadline too tight to fill the
    // account under a slow build, set once it is filled).
    void restartWith(const std::function<void(server::ServerOptions &)> &configure);

    struct Reply {
        int status = 0;
        Json json;
        std::string body;
        std::string contentType;
        std::string retryAfter;
    };
    Reply get(const std::string &path, const QString &token = {}) const;
    Reply post(const std::string &path, const Json &body, const QString &token = {}) const;
    Reply patch(const std::string &path, const Json &body, const QString &token = {}) const;
    Reply del(const std::string &path, const QString &token = {}) const;
    // Raw body and headers, for malformed requests.
    Reply postRaw(const std::string &path, const std::string &body, const QString &token = {}) const;

    struct Session {
        QString accessToken;
        QString refreshToken;
        Json user;
    };
    // Requests a code, reads it from the mail and verifies it; fails the test on any error.
    Session signIn(const QString &email, const QString &deviceId = QStringLiteral("device-1"));

    // A stand-in for espeak-ng, for the server's speech program: a shell script `name`
    // written into `folder` that runs `body` with $in (the text file) and $out (the sound
    // file to write) taken from its arguments.
    static QString speechProgram(const QString &folder, const QString &name, const QByteArray &body);
    // One that writes the text it was given into the output file.
    static QString fakeSpeechProgram(const QString &folder);

private:
    void start();

    QTemporaryDir dir_;
    server::ServerOptions options_;
    int port_ = 0;
    mutable std::mutex mutex_;
    QDateTime now_;
    std::unique_ptr<server::AccountServer> server_;
};

} // namespace mnemara::test
