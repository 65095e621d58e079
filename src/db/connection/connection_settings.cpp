#include "db/connection/connection_settings.h"

#include "db/sqlite.h"

namespace mnemara {

void applyConnectionSettings(SqliteConnection &connection)
{
    connection.exec("PRAGMA journal_mode = WAL");
    connection.exec("PRAGMA synchronous = FULL");
    connection.exec("PRAGMA cache_size = -32768");
    connection.exec("PRAGMA journal_size_limit = 16777216");
    connection.exec("PRAGMA busy_timeout = 5000");
}

} // namespace mnemara
