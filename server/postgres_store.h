#pragma once

#include "postgres/postgres.h"
#include "server_store.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace mnemara::server {

// The account server's data on PostgreSQL, shared by any number of server processes: a pool
// of connections, each unit of work in its own transaction on one of them, so requests of
// different users run at the same time (the SQLite store runs one at a time). Opening
// brings the schema up to date, once, whichever process comes first.
class PostgresStore final : public ServerStore {
public:
    // Throws pg::PgError when the database cannot be reached, and std::runtime_error when
    // its schema is newer than this server knows or it does not keep text as UTF-8.
    PostgresStore(const std::string &conninfo, int connections);

    // The schema version this server writes.
    static int schemaVersion();

    QByteArray signingSecret(const QString &dataDir) override;

protected:
    // Waits for a free connection of the pool.
    void _inTransaction(const std::function<void(SqlSession &)> &work) override;

private:
    // A connection taken from the pool for one unit of work; a broken one is replaced.
    struct Lease {
        explicit Lease(PostgresStore &store);
        ~Lease();
        PostgresStore &store;
        std::size_t index;
    };

    std::string conninfo_;
    std::mutex mutex_;
    std::condition_variable released_;
    // An entry is touched only by the lease that holds its index (and swapped under the mutex).
    std::vector<std::unique_ptr<pg::Connection>> connections_;
    std::vector<std::size_t> free_;
};

} // namespace mnemara::server
