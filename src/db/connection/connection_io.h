#pragma once

#include "sqlite/sqlite.h"

#include <QString>

#include <functional>
#include <memory>

namespace mnemara {

class AppDataDir;

// A database connection that opens itself on first use. Creating one touches nothing;
// the first statement resolves the file path and opens the file. A failed open is
// reported to that statement and tried again by the next one.
class LazyConnection {
public:
    explicit LazyConnection(std::function<QString()> filePath) : filePath_(std::move(filePath)) {}

    // Opens when needed; `onOpened` runs once on a freshly opened connection (the schema
    // set-up). If it throws, the connection is closed again and the error propagates.
    SqliteConnection &get(const std::function<void(SqliteConnection &)> &onOpened);

private:
    std::function<QString()> filePath_;
    std::unique_ptr<SqliteConnection> connection_;
};

// The application's database file: "mnemara.sqlite" in the per-user data folder.
std::unique_ptr<LazyConnection> openAppDatabase(std::shared_ptr<const AppDataDir> dataDir);

// A database file at a fixed path (tests, tools).
std::unique_ptr<LazyConnection> openDatabaseFile(QString path);

} // namespace mnemara
