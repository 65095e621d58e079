#include "postgres_cluster.h"

#include "postgres/postgres.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <stdexcept>

namespace mnemara::test {

namespace {

// The newest installed server's programs ("/usr/lib/postgresql/15/bin").
std::string serverPrograms()
{
    QStringList versions = QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    std::sort(versions.begin(), versions.end(), [](const QString &a, const QString &b) { return a.toDouble() < b.toDouble(); });
    for (auto it = versions.crbegin(); it != versions.crend(); ++it) {
        const QString bin = QStringLiteral("/usr/lib/postgresql/%1/bin").arg(*it);
        if (QFile::exists(bin + QStringLiteral("/initdb")))
            return bin.toStdString();
    }
    throw std::runtime_error("PostgreSQL's server programs are not installed (scripts/setup installs them)");
}

int freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("no free port for PostgreSQL");
    return probe.serverPort();
}

} // namespace

PostgresCluster &PostgresCluster::shared()
{
    static PostgresCluster cluster;
    return cluster;
}

void PostgresCluster::_stopLeftovers() const
{
    // A test process that crashed never stopped its cluster: the one whose owner is gone.
    const QDir tmp(QStringLiteral("/tmp"));
    for (const QString &name : tmp.entryList({QStringLiteral("mnemara-pg-*")}, QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString folder = tmp.filePath(name);
        if (folder == dir_.path())
            continue;
        QFile owner(folder + QStringLiteral("/owner"));
        bool ok = false;
        const pid_t pid = owner.open(QIODevice::ReadOnly) ? pid_t(owner.readAll().trimmed().toLongLong(&ok)) : 0;
        if (!ok || pid <= 0 || ::kill(pid, 0) == 0 || errno != ESRCH)
            continue;
        try {
            _run("pg_ctl", {"-D", folder + "/data", "-m", "immediate", "-w", "stop"});
        } catch (const std::exception &) {
            // Not running (stopped, or never started): only the folder is left.
        }
        QDir(folder).removeRecursively();
    }
}

PostgresCluster::PostgresCluster() : bin_(serverPrograms()), port_(freePort())
{
    if (!dir_.isValid())
        throw std::runtime_error("no temporary folder for PostgreSQL");
    _stopLeftovers();
    QFile owner(dir_.filePath(QStringLiteral("owner")));
    if (!owner.open(QIODevice::WriteOnly) || owner.write(QByteArray::number(qint64(::getpid()))) < 0)
        throw std::runtime_error("cannot note the cluster's owner");
    owner.close();
    if (geteuid() == 0) {
        const passwd *owner = getpwnam("postgres");
        if (!owner || chown(dir_.path().toLocal8Bit().constData(), owner->pw_uid, owner->pw_gid) != 0)
            throw std::runtime_error("the postgres user cannot own the cluster's folder");
    }
    const QString folder = dir_.path();
    _run("initdb", {"-D", folder + "/data", "-U", "mnemara", "--auth=trust", "-E", "UTF8", "--no-locale", "--no-sync"});
    // The port was free when chosen; another test running beside this one may have taken it
    // since (then the server says so in its log, and another port is tried).
    for (int attempt = 1;; ++attempt) {
        // pg_ctl appends to the log: only this attempt's part tells why it failed.
        const qint64 logStart = QFileInfo(folder + QStringLiteral("/server.log")).size();
        try {
            // pg_ctl hands -o to a shell: the folder goes in quotes (a temporary folder holds none).
            _run("pg_ctl", {"-D", folder + "/data", "-l", folder + "/server.log", "-w", "-o",
                            QStringLiteral("-p %1 -k '%2' -c listen_addresses=127.0.0.1 -c fsync=off "
                                           "-c synchronous_commit=off -c full_page_writes=off -c max_connections=200")
                                .arg(port_)
                                .arg(folder),
                            "start"});
            break;
        } catch (const std::runtime_error &) {
            QFile log(folder + QStringLiteral("/server.log"));
            const bool taken =
                log.open(QIODevice::ReadOnly) && log.seek(logStart) && log.readAll().contains("could not bind");
            if (!taken || attempt == 3)
                throw;
            port_ = freePort();
        }
    }
    started_ = true;
}

PostgresCluster::~PostgresCluster()
{
    if (!started_)
        return;
    try {
        _run("pg_ctl", {"-D", dir_.path() + "/data", "-m", "immediate", "-w", "stop"});
    } catch (const std::exception &) {
        // Left running, the server goes with the folder's removal at the latest.
    }
}

std::string PostgresCluster::_run(const char *program, const QStringList &arguments) const
{
    // Under root through runuser, as the cluster's owner; arguments as a list, no shell.
    const QString path = QString::fromStdString(bin_) + u'/' + QLatin1String(program);
    QProcess process;
    process.setWorkingDirectory(dir_.path());  // one the cluster's owner may enter
    if (geteuid() == 0)
        process.start(QStringLiteral("runuser"), QStringList{"-u", "postgres", "--", path} + arguments);
    else
        process.start(path, arguments);
    if (!process.waitForFinished(120'000) || process.exitCode() != 0)
        throw std::runtime_error(std::string(program) + " failed: " + process.readAllStandardError().toStdString() +
                                 process.readAllStandardOutput().toStdString());
    return process.readAllStandardOutput().toStdString();
}

std::string PostgresCluster::conninfo(const std::string &database) const
{
    return "host=" + dir_.path().toStdString() + " port=" + std::to_string(port_) + " user=mnemara dbname=" + database;
}

std::string PostgresCluster::createDatabase(const std::string &name, const std::string &templateName)
{
    const auto quoted = [](const std::string &identifier) {
        QString text = QString::fromStdString(identifier);
        text.replace(u'"', QStringLiteral("\"\""));
        return "\"" + text.toStdString() + "\"";
    };
    pg::Connection admin(conninfo("postgres"));
    admin.exec("CREATE DATABASE " + quoted(name) + " TEMPLATE " + quoted(templateName));
    return conninfo(name);
}

} // namespace mnemara::test
