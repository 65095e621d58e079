#pragma once

#include "sql_session.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

namespace mnemara::server {

// The account server's data, on SQLite (one file, one process: the embedded default) or on
// PostgreSQL (one database, any number of server processes). The services write each
// statement once for both (SqlSession) and never see which one they run on.
class ServerStore {
public:
    virtual ~ServerStore() = default;

    // Runs `work(session)` in one transaction; an exception rolls it back. Thread-safe: on
    // SQLite the units of work run one at a time, on PostgreSQL as many at once as the pool
    // has connections.
    template <typename Work>
    auto transaction(Work work)
    {
        using Result = decltype(work(std::declval<SqlSession &>()));
        if constexpr (std::is_void_v<Result>) {
            _inTransaction([&](SqlSession &session) { work(session); });
        } else {
            std::optional<Result> result;
            _inTransaction([&](SqlSession &session) { result.emplace(work(session)); });
            return std::move(*result);
        }
    }

    // The same, for work on one user's content: it holds the user's lock from the start, so
    // two such units of the same user run one after the other, in commit order, whichever
    // processes run them.
    template <typename Work>
    auto userTransaction(const QString &userId, Work work)
    {
        return transaction([&](SqlSession &session) {
            session.lockUser(userId);
            return work(session);
        });
    }

    // The secret the server signs with (codes, media links), the same for every process on
    // the store: SQLite's in the file secret.key of the data folder, made when missing;
    // PostgreSQL's in the database, made by the first server to ask.
    virtual QByteArray signingSecret(const QString &dataDir) = 0;

protected:
    virtual void _inTransaction(const std::function<void(SqlSession &)> &work) = 0;
};

// Opens the store a --database URL names: "sqlite:PATH" or a PostgreSQL connection string
// ("postgresql://user@host:port/db", or "key=value" words); `connections` is the size of
// PostgreSQL's pool. Brings the schema up to date. Throws std::runtime_error naming what is
// wrong (an unknown kind of URL, a database that cannot be reached, a newer schema).
std::unique_ptr<ServerStore> openServerStore(const QString &url, int connections);

// Whether the URL names a SQLite file, and which.
std::optional<QString> sqlitePathOf(const QString &url);

} // namespace mnemara::server
