/*
 * Joins a Store to the worker thread that runs its statements, and brings the store's change
 * notices back to this object's own thread.
 */
#include "db/app_database.h"

#include "db/connection/connection_io.h"

namespace mnemara {

AppDatabase::AppDatabase(std::unique_ptr<LazyConnection> connection, QObject *parent) : QObject(parent)
{
    // The signal is queued because the store may call back on the worker thread; the table set is
    // copied since it is read after the call returns.
    store_ = std::make_unique<Store>(std::move(connection), [this](const QSet<QString> &tables) {
        QMetaObject::invokeMethod(this, [this, tables] { Q_EMIT tablesChanged(tables); }, Qt::QueuedConnection);
    });
    worker_ = std::make_unique<DbWorker>();
}

AppDatabase::~AppDatabase()
{
    // Stop the worker first: it may still be using the store.
    worker_.reset();
}

QCoro::Task<int> AppDatabase::schemaVersion()
{
    co_return co_await run([](Store &store) { return store.userVersion(); });
}

QCoro::Task<> AppDatabase::rebuildSearchIndex()
{
    co_await transaction([](Store &store) { store.rebuildSearchIndex(); });
}

} // namespace mnemara
