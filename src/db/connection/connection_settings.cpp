#include "db/connection/connection_settings.h"

#include "sqlite/sqlite.h"

namespace mnemara {

void applyConnectionSettings(SqliteConnection &connection)
{
    for (const char *setting : connectionSettings)
        connection.exec(setting);
}

} // namespace mnemara
