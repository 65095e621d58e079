#pragma once

#include "db/rows.h"
#include "db/sqlite.h"

#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

namespace mnemara {

class LazyConnection;

// The store's operations, run synchronously on the database worker thread. AppDatabase
// is the asynchronous face of this class; nothing else touches a Store directly.
//
// Every write notes the tables it changed. Outside a transaction the note is delivered
// at once; inside one it is delivered once when the outermost transaction commits, and
// dropped when it rolls back.
class Store {
public:
    using ChangeSink = std::function<void(const QSet<QString> &tables)>;

    Store(std::unique_ptr<LazyConnection> connection, ChangeSink onTablesChanged);
    ~Store();

    // The open connection; the first call opens the file and creates or upgrades the schema.
    SqliteConnection &db();

    // Runs `body` in a transaction. Nested calls join the outer transaction through a
    // savepoint: their changes commit or roll back with it.
    template <typename Body>
    std::invoke_result_t<Body> transaction(Body &&body);

    bool inTransaction() const { return depth_ > 0; }
    void noteChanged(const QString &table);

    int userVersion();

    // Card indexing: writes the card with its search text and rewrites its tag rows.
    void indexCard(const CardRow &row);
    // Re-indexes every card of every account.
    void rebuildSearchIndex();

    // Every card of the file, all accounts, in table order.
    std::vector<CardRow> allCardsOfAllAccounts();

private:
    void begin();
    void commit();
    void rollback();
    void deliverChanges();

    std::unique_ptr<LazyConnection> connection_;
    SqliteConnection *opening_ = nullptr;
    ChangeSink onTablesChanged_;
    int depth_ = 0;
    QSet<QString> changed_;
    std::vector<QSet<QString>> changedAtSavepoint_;
};

template <typename Body>
std::invoke_result_t<Body> Store::transaction(Body &&body)
{
    begin();
    try {
        if constexpr (std::is_void_v<std::invoke_result_t<Body>>) {
            body();
            commit();
        } else {
            auto result = body();
            commit();
            return result;
        }
    } catch (...) {
        rollback();
        throw;
    }
}

} // namespace mnemara
