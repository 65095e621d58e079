// mnemara-server as a newcomer runs it: one command, codes in the mail log (and only there),
// a clean stop on SIGTERM, and its data still there after a restart.
#include "json/json.h"
#include "server_process.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <vector>
#include <sys/stat.h>

using namespace mnemara;

namespace {

using Running = test::ServerProcess;

// Without `mailLog` the codes go to standard output.
void start(Running &running, const QString &dataDir, const QString &mailLog, bool quiet = true)
{
    QStringList arguments{"--data", dataDir, "--tts-command", ""};
    if (!mailLog.isEmpty())
        arguments << "--mail-log" << mailLog;
    if (quiet)
        arguments << "--quiet";
    running.start(QStringLiteral(MNEMARA_SERVER_PATH), arguments);
}

void stop(Running &running)
{
    ::kill(pid_t(running.process->processId()), SIGTERM);
    QVERIFY(running.process->waitForFinished(10'000));
    QCOMPARE(running.process->exitStatus(), QProcess::NormalExit);
    QCOMPARE(running.process->exitCode(), 0);
}

int post(int port, const std::string &path, const Json &body, Json *answer = nullptr)
{
    httplib::Client client("127.0.0.1", port);
    const auto result = client.Post(("/v1/" + path).c_str(), body.dump(), "application/json");
    if (!result)
        return -1;
    if (answer)
        *answer = parseJson(QByteArray::fromStdString(result->body)).value_or(Json());
    return result->status;
}

} // namespace

class ServerProcessTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void startsSignsInStopsAndKeepsItsData()
    {
        QTemporaryDir dir;
        const QString data = dir.filePath("data");
        const QString mailLog = dir.filePath("mail.log");
        Running server;
        start(server, data, mailLog);
        QVERIFY(server.port > 0);

        QCOMPARE(post(server.port, "auth/request-code", Json{{"email", "ann@example.org"}}), 200);
        QFile log(mailLog);
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QList<QByteArray> line = log.readAll().trimmed().split(' ');
        QCOMPARE(line.size(), 2);
        QCOMPARE(line[0], QByteArray("ann@example.org"));

        Json tokens;
        QCOMPARE(post(server.port, "auth/verify-code",
                      Json{{"email", "ann@example.org"}, {"code", line[1].toStdString()}, {"device_id", "d"},
                           {"device_name", "linux"}},
                      &tokens),
                 200);
        stop(server);
        // Standard output is the journal of a service: no live code there.
        server.output += QString::fromUtf8(server.process->readAllStandardOutput());
        QVERIFY2(server.output.contains(QStringLiteral("stopping")), qPrintable(server.output));
        QVERIFY2(!server.output.contains(QString::fromUtf8(line[1])), qPrintable(server.output));

        Running again;
        start(again, data, mailLog);
        QVERIFY(again.port > 0);
        QCOMPARE(post(again.port, "auth/refresh", Json{{"refresh_token", tokens["refresh_token"]}}), 200);
        stop(again);
    }

    // Run by hand without a mail log, the codes show in the terminal.
    void withoutAMailLogCodesArePrinted()
    {
        QTemporaryDir dir;
        Running server;
        start(server, dir.filePath("data"), QString());
        QVERIFY(server.port > 0);
        QCOMPARE(post(server.port, "auth/request-code", Json{{"email", "ann@example.org"}}), 200);
        static const QRegularExpression line(QStringLiteral("ann@example\\.org \\d{6}\n"));
        // One write of the whole line: its end comes with its start.
        QVERIFY(server.printed(QStringLiteral("ann@example.org ")));
        QVERIFY2(line.match(server.output).hasMatch(), qPrintable(server.output));
        stop(server);
    }

    // A code that could not be written to the mail log is not answered as sent.
    void aCodeThatCannotBeMailedIsNotAnsweredAsSent()
    {
        QTemporaryDir dir;
        Running server;
        // A folder where the log should be: nothing can be appended to it.
        QVERIFY(QDir(dir.path()).mkdir("mail.log"));
        start(server, dir.filePath("data"), dir.filePath("mail.log"));
        QVERIFY(server.port > 0);
        QCOMPARE(post(server.port, "auth/request-code", Json{{"email", "ann@example.org"}}), 503);
        stop(server);
    }

    // Codes, token hashes and cards are readable by the server's account alone, whatever
    // umask started it, also when an older server left its files open to others.
    void itsFilesArePrivate()
    {
        const mode_t previous = ::umask(022);
        QTemporaryDir dir;
        const QString data = dir.filePath("data");
        const QString mailLog = dir.filePath("mail.log");
        QVERIFY(QDir().mkpath(data));
        QFile old(data + "/server.sqlite");
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.close();
        const auto mode = [](const QString &path) {
            struct stat info {};
            return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
        };
        QCOMPARE(mode(data), 0755);
        QCOMPARE(mode(data + "/server.sqlite"), 0644);
        {
            Running server;
            start(server, data, mailLog);
            QVERIFY(server.port > 0);
            QCOMPARE(post(server.port, "auth/request-code", Json{{"email", "ann@example.org"}}), 200);
            for (const QString &folder : {data, data + "/media"})
                QCOMPARE(mode(folder), 0700);
            for (const QString &file : {data + "/server.sqlite", data + "/server.sqlite-wal", data + "/secret.key",
                                        mailLog})
                QVERIFY2(mode(file) == 0600, qPrintable(file + QString::number(mode(file), 8)));
            stop(server);
        }
        ::umask(previous);
    }

    // The request log prints paths as a client sent them (decoded from %NN): nothing in
    // them may reach the operator's terminal as an escape sequence or a line break, and a
    // long path is cut, so a request cannot write kilobytes to the log.
    void theRequestLogEscapesWhatClientsSent()
    {
        QTemporaryDir dir;
        Running server;
        start(server, dir.filePath("data"), dir.filePath("mail.log"), false);
        QVERIFY(server.port > 0);
        httplib::Client client("127.0.0.1", server.port);
        const auto result = client.Get("/v1/%1b%5b2J%0aGET%20/v1/health%20200");
        QVERIFY(result);
        QCOMPARE(result->status, 404);
        QVERIFY(server.printed(QStringLiteral(" 404\n")));
        QVERIFY2(server.output.contains(QStringLiteral("GET /v1/\\x1b[2J\\x0aGET /v1/health 200 404\n")),
                 qPrintable(server.output));
        QVERIFY(!server.output.contains(QChar(0x1b)));

        const std::string longPath = "/v1/" + std::string(8'000, 'p');
        QCOMPARE(client.Get(longPath.c_str())->status, 404);
        QVERIFY(server.printed(QStringLiteral("p... 404\n")));
        const QString logged = server.output.section(u'\n', -2, -2);
        QVERIFY2(logged.size() < 300, qPrintable(logged));
        stop(server);
    }

    // A stop does not wait for clients: one stalled in the middle of its request and one
    // that only connected are let go at once.
    void stopsWhileClientsStall()
    {
        QTemporaryDir dir;
        Running server;
        start(server, dir.filePath("data"), dir.filePath("mail.log"));
        QVERIFY(server.port > 0);
        std::vector<int> stalled;
        for (const char *sent : {"GET /v1/health HTTP/1.1\r\nHo", ""}) {
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(std::uint16_t(server.port));
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            QCOMPARE(::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
            QCOMPARE(::send(fd, sent, std::strlen(sent), 0), ssize_t(std::strlen(sent)));
            stalled.push_back(fd);
        }
        QTest::qWait(300);
        stop(server);  // within its ten seconds; a stalled request has thirty
        for (const int fd : stalled)
            ::close(fd);
    }

    void badUsageExitsWithTwo_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("listen without port") << QStringList{"--data", "d", "--listen", "nowhere"};
        QTest::newRow("no data folder") << QStringList{"--listen", "127.0.0.1:0"};
        QTest::newRow("public URL, other scheme") << QStringList{"--data", "d", "--public-url", "ftp://example.org/"};
        QTest::newRow("public URL with a user") << QStringList{"--data", "d", "--public-url", "https://u:p@example.org/"};
        QTest::newRow("public URL with a query") << QStringList{"--data", "d", "--public-url", "https://example.org/?a=1"};
        QTest::newRow("public URL without a host") << QStringList{"--data", "d", "--public-url", "https:///v1"};
        QTest::newRow("no connections per address") << QStringList{"--data", "d", "--connections-per-address", "0"};
        QTest::newRow("deck quota not a number") << QStringList{"--data", "d", "--deck-quota", "many"};
        QTest::newRow("no database connections") << QStringList{"--data", "d", "--db-connections", "0"};
        QTest::newRow("copy without a target") << QStringList{"copy-database", "--from", "sqlite:x"};
    }

    // A database it cannot use ends the start with a line that says why.
    void anUnusableDatabaseEndsTheStart_data()
    {
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("said");
        QTest::newRow("unknown kind") << "mysql://db/x" << "--database takes sqlite:PATH or a PostgreSQL connection string";
        QTest::newRow("no server there") << "postgresql://nobody@127.0.0.1:1/x" << "cannot open the database";
    }

    void anUnusableDatabaseEndsTheStart()
    {
        QFETCH(QString, database);
        QFETCH(QString, said);
        QTemporaryDir dir;
        QProcess process;
        process.start(QStringLiteral(MNEMARA_SERVER_PATH), {"--data", dir.path(), "--database", database});
        QVERIFY(process.waitForFinished(10'000));
        QCOMPARE(process.exitCode(), 1);
        QVERIFY2(QString::fromUtf8(process.readAllStandardError()).contains(said), qPrintable(said));
    }

    void badUsageExitsWithTwo()
    {
        QFETCH(QStringList, arguments);
        QProcess process;
        process.start(QStringLiteral(MNEMARA_SERVER_PATH), arguments);
        QVERIFY(process.waitForFinished(10'000));
        QCOMPARE(process.exitCode(), 2);
        QVERIFY(process.readAllStandardError().contains("usage: mnemara-server"));
    }
};

QTEST_GUILESS_MAIN(ServerProcessTest)
#include "test_server_process.moc"
