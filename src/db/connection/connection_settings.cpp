#include "db/connection/connection_settings.h"

#include "domain/card_stage.h"
#include "sqlite/sqlite.h"

namespace mnemara {

void applyConnectionSettings(SqliteConnection &connection)
{
    for (const char *setting : connectionSettings)
        connection.exec(setting);
    connection.defineFunction("card_stage", [](const QString &schedJson) {
        return std::int64_t(cardStageOf(schedJson));
    });
}

} // namespace mnemara
