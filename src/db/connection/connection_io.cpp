/*
 * Opens the SQLite file at the first use of the connection, with its path supplied by a callback
 * that runs only then.
 */
#include "db/connection/connection_io.h"

#include "platform/app_data_dir.h"

#include <QDir>

namespace mnemara {

SqliteConnection &LazyConnection::get(const std::function<void(SqliteConnection &)> &onOpened)
{
    if (!connection_) {
        auto opened = std::make_unique<SqliteConnection>(filePath_());
        onOpened(*opened);
        // Kept only once `onOpened` has returned: if it throws, `opened` closes the file,
        // `connection_` stays null and the next call starts over.
        connection_ = std::move(opened);
    }
    return *connection_;
}

std::unique_ptr<LazyConnection> openAppDatabase(std::shared_ptr<const AppDataDir> dataDir)
{
    return std::make_unique<LazyConnection>([dataDir = std::move(dataDir)] {
        return QDir::toNativeSeparators(QDir(dataDir->path()).filePath(QStringLiteral("mnemara.sqlite")));
    });
}

std::unique_ptr<LazyConnection> openDatabaseFile(QString path)
{
    return std::make_unique<LazyConnection>([path = std::move(path)] { return path; });
}

} // namespace mnemara
