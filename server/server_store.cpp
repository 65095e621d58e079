#include "server_store.h"

#include "postgres_store.h"
#include "private_files.h"
#include "sqlite_server_store.h"

#include <stdexcept>

namespace mnemara::server {

namespace {

// The file is private like its data folder, and so are its logs, also when an older server
// left them readable.
QString privateFile(const QString &path)
{
    createPrivateFile(path);
    for (const char *suffix : {"-wal", "-shm", "-journal"})
        makePrivateFile(path + QLatin1String(suffix));
    return path;
}

bool namesPostgres(const QString &url)
{
    // A URL, or libpq's "key=value" words.
    return url.startsWith(QLatin1String("postgresql://")) || url.startsWith(QLatin1String("postgres://"))
           || url.contains(u'=');
}

} // namespace

std::optional<QString> sqlitePathOf(const QString &url)
{
    if (!url.startsWith(QLatin1String("sqlite:")))
        return std::nullopt;
    return url.mid(7);
}

std::unique_ptr<ServerStore> openServerStore(const QString &url, int connections)
{
    if (const auto path = sqlitePathOf(url)) {
        if (path->isEmpty())
            throw std::runtime_error("sqlite: needs the path of the data file");
        return std::make_unique<SqliteServerStore>(privateFile(*path));
    }
    if (namesPostgres(url)) {
        try {
            return std::make_unique<PostgresStore>(url.toStdString(), connections);
        } catch (const pg::PgError &error) {
            // libpq's message names the host and user, never the password.
            throw std::runtime_error(std::string("cannot open the database: ") + error.what());
        }
    }
    throw std::runtime_error("--database takes sqlite:PATH or a PostgreSQL connection string");
}

} // namespace mnemara::server
