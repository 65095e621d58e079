#pragma once

#include <QTemporaryDir>

#include <string>

namespace mnemara::test {

// A private PostgreSQL cluster for one test process: made with initdb in a temporary folder,
// listening on a Unix socket there (and a free loopback port), durability off for speed,
// stopped when the process ends. initdb and the server refuse to run as root, so under root
// they run as the `postgres` user the package creates. Nothing is mocked.
class PostgresCluster {
public:
    // The process's cluster, started on first use. Throws std::runtime_error when it cannot.
    static PostgresCluster &shared();

    // A new, empty database; its connection string.
    std::string createDatabase(const std::string &name);
    std::string conninfo(const std::string &database) const;

    ~PostgresCluster();

private:
    PostgresCluster();
    std::string _run(const std::string &program, const std::string &arguments) const;

    QTemporaryDir dir_;
    std::string bin_;
    int port_ = 0;
    bool started_ = false;
};

} // namespace mnemara::test
