#pragma once

#include <QStringList>
#include <QTemporaryDir>

#include <string>

namespace mnemara::test {

// A private PostgreSQL cluster for one test process: made with initdb in a temporary folder,
// listening on a Unix socket there (and a free loopback port), durability off for speed,
// stopped when the process ends (and, should the process crash, by the next test process to
// start one). initdb and the server refuse to run as root, so under root they run as the
// `postgres` user the package creates. Nothing is mocked.
class PostgresCluster {
public:
    // The process's cluster, started on first use. Throws std::runtime_error when it cannot.
    static PostgresCluster &shared();

    // A new database, empty or a copy of `templateName` (which nobody may be connected
    // to); its connection string.
    std::string createDatabase(const std::string &name, const std::string &templateName = "template0");
    std::string conninfo(const std::string &database) const;

    ~PostgresCluster();

private:
    PostgresCluster();
    std::string _run(const char *program, const QStringList &arguments) const;
    void _stopLeftovers() const;

    // Short, under /tmp: the socket's path must stay within 107 bytes, and the postgres
    // user must be able to reach it (not under /root).
    QTemporaryDir dir_{QStringLiteral("/tmp/mnemara-pg-XXXXXX")};
    std::string bin_;
    int port_ = 0;
    bool started_ = false;
};

} // namespace mnemara::test
