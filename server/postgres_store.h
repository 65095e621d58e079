#pragma once

#include "postgres/postgres.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace mnemara::server {

// The account server's data on PostgreSQL, shared by any number of server processes: a pool
// of connections, each unit of work in its own transaction on one of them, so requests of
// different users run at the same time (the SQLite store runs one at a time). Opening
// brings the schema up to date, once, whichever process comes first.
class PostgresStore {
public:
    // Throws pg::PgError when the database cannot be reached, and std::runtime_error when
    // its schema is newer than this server knows.
    PostgresStore(const std::string &conninfo, int connections);

    // The schema version this server writes.
    static int schemaVersion();

    // Runs `work(connection)` in one transaction on a pooled connection, waiting for a free
    // one; an exception rolls it back.
    template <typename Work>
    auto transaction(Work work)
    {
        Lease lease(*this);
        pg::Connection &connection = *connections_[lease.index];
        pg::Transaction tx(connection);
        if constexpr (std::is_void_v<decltype(work(connection))>) {
            work(connection);
            tx.commit();
        } else {
            auto result = work(connection);
            tx.commit();
            return result;
        }
    }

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
