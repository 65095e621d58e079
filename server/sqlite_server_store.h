#pragma once

#include "server_store.h"
#include "sql_session.h"
#include "sqlite/sqlite.h"

#include <QString>

#include <mutex>

namespace mnemara::server {

// The server's data in one SQLite file (write-ahead log). Every unit of work runs under one
// lock, inside one immediate transaction, so requests never see each other's half-done work.
class SqliteServerStore final : public ServerStore {
public:
    // Opens or creates the file and brings its schema up to date; std::runtime_error when
    // the file was written by a newer server.
    explicit SqliteServerStore(const QString &path);

    // The schema version this server writes.
    static int schemaVersion();

    QByteArray signingSecret(const QString &dataDir) override;

protected:
    void _inTransaction(const std::function<void(SqlSession &)> &work) override;

private:
    void rollback() noexcept;

    std::mutex mutex_;
    SqliteConnection connection_;
    SqliteSession session_;
};

} // namespace mnemara::server
