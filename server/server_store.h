#pragma once

#include "sqlite/sqlite.h"

#include <QString>

#include <mutex>
#include <type_traits>

namespace mnemara::server {

// The server's SQLite file (write-ahead log). Every request works on it under one lock,
// inside one transaction, so requests never see each other's half-done work.
class ServerStore {
public:
    // Opens or creates the file and brings its schema up to date.
    explicit ServerStore(const QString &path);

    // Runs `work(connection)` in one immediate transaction; an exception rolls it back.
    template <typename Work>
    auto transaction(Work work)
    {
        std::lock_guard lock(mutex_);
        connection_.exec("BEGIN IMMEDIATE");
        try {
            if constexpr (std::is_void_v<decltype(work(connection_))>) {
                work(connection_);
                connection_.exec("COMMIT");
            } else {
                auto result = work(connection_);
                connection_.exec("COMMIT");
                return result;
            }
        } catch (...) {
            rollback();
            throw;
        }
    }

private:
    void rollback() noexcept;

    std::mutex mutex_;
    SqliteConnection connection_;
};

} // namespace mnemara::server
