#include "postgres_cluster.h"

#include "postgres/postgres.h"

#include <QDir>
#include <QProcess>
#include <QTcpServer>

#include <pwd.h>
#include <unistd.h>

#include <stdexcept>

namespace mnemara::test {

namespace {

// The newest installed server's programs ("/usr/lib/postgresql/15/bin").
std::string serverPrograms()
{
    const QStringList versions = QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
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

PostgresCluster::PostgresCluster() : bin_(serverPrograms()), port_(freePort())
{
    if (!dir_.isValid())
        throw std::runtime_error("no temporary folder for PostgreSQL");
    if (geteuid() == 0) {
        const passwd *owner = getpwnam("postgres");
        if (!owner || chown(dir_.path().toLocal8Bit().constData(), owner->pw_uid, owner->pw_gid) != 0)
            throw std::runtime_error("the postgres user cannot own the cluster's folder");
    }
    const std::string folder = dir_.path().toStdString();
    _run("initdb", "-D " + folder + "/data -U mnemara --auth=trust -E UTF8 --no-locale --no-sync");
    _run("pg_ctl", "-D " + folder + "/data -l " + folder + "/server.log -w -o \"-p " + std::to_string(port_) +
                       " -k " + folder + " -c listen_addresses=127.0.0.1 -c fsync=off -c synchronous_commit=off"
                       " -c full_page_writes=off -c max_connections=200\" start");
    started_ = true;
}

PostgresCluster::~PostgresCluster()
{
    if (!started_)
        return;
    try {
        _run("pg_ctl", "-D " + dir_.path().toStdString() + "/data -m immediate -w stop");
    } catch (const std::exception &) {
        // Left running, the server goes with the folder's removal at the latest.
    }
}

std::string PostgresCluster::_run(const std::string &program, const std::string &arguments) const
{
    // Under root through runuser, as the cluster's owner; paths hold no quotes.
    const std::string command = bin_ + "/" + program + " " + arguments;
    QProcess process;
    process.setWorkingDirectory(dir_.path());  // one the cluster's owner may enter
    if (geteuid() == 0)
        process.start(QStringLiteral("runuser"),
                      {QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--"), QStringLiteral("sh"),
                       QStringLiteral("-c"), QString::fromStdString(command)});
    else
        process.start(QStringLiteral("sh"), {QStringLiteral("-c"), QString::fromStdString(command)});
    if (!process.waitForFinished(120'000) || process.exitCode() != 0)
        throw std::runtime_error(program + " failed: " + process.readAllStandardError().toStdString() +
                                 process.readAllStandardOutput().toStdString());
    return process.readAllStandardOutput().toStdString();
}

std::string PostgresCluster::conninfo(const std::string &database) const
{
    return "host=" + dir_.path().toStdString() + " port=" + std::to_string(port_) + " user=mnemara dbname=" + database;
}

std::string PostgresCluster::createDatabase(const std::string &name)
{
    pg::Connection admin(conninfo("postgres"));
    admin.exec("CREATE DATABASE \"" + name + "\" TEMPLATE template0");
    return conninfo(name);
}

} // namespace mnemara::test
