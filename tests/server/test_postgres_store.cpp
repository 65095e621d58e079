// The account server's PostgreSQL store: its schema against the SQLite one, its migrations,
// and a pool that runs different transactions at the same time.
#include "postgres_cluster.h"
#include "postgres_store.h"
#include "sqlite_server_store.h"
#include "sqlite/sqlite.h"

#include <QTemporaryDir>
#include <QTest>

#include <future>
#include <latch>
#include <map>
#include <set>
#include <thread>

using namespace mnemara;
using server::PostgresStore;

namespace {

using Columns = std::map<std::string, std::set<std::string>>;  // table → columns

Columns sqliteColumns()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("server.sqlite"));
    { server::SqliteServerStore store(path); }
    SqliteConnection db(path);
    Columns columns;
    auto &tables = db.prepare("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'");
    std::vector<std::string> names;
    while (tables.step())
        names.push_back(tables.text(0).toStdString());
    for (const std::string &table : names) {
        auto &info = db.prepare("SELECT name FROM pragma_table_info(?)");
        info.bindAll(QString::fromStdString(table));
        while (info.step())
            columns[table].insert(info.text(0).toStdString());
    }
    return columns;
}

Columns postgresColumns(const std::string &conninfo)
{
    pg::Connection db(conninfo);
    const pg::Result rows = db.run("SELECT table_name, column_name FROM information_schema.columns "
                                   "WHERE table_schema = 'public'");
    Columns columns;
    for (int row = 0; row < rows.rows(); ++row)
        columns[rows.text(row, 0).toStdString()].insert(rows.text(row, 1).toStdString());
    return columns;
}

} // namespace

class PostgresStoreTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Every table and column of the SQLite file is in the PostgreSQL schema too (which adds
    // its version table): a step added to one and not the other fails here.
    void schemaMatchesTheSqliteFile()
    {
        const std::string conninfo = test::PostgresCluster::shared().createDatabase("schema");
        PostgresStore store(conninfo, 1);
        Columns postgres = postgresColumns(conninfo);
        QCOMPARE(postgres.erase("schema_version"), std::size_t(1));
        QCOMPARE(postgres.erase("server_settings"), std::size_t(1));  // the file keeps its secret beside it
        const Columns sqlite = sqliteColumns();
        for (const auto &[table, columns] : sqlite)
            QVERIFY2(postgres[table] == columns, table.c_str());
        QCOMPARE(postgres.size(), sqlite.size());
    }

    // Servers starting together upgrade once; a database from a newer server is refused.
    void migrations()
    {
        const std::string conninfo = test::PostgresCluster::shared().createDatabase("migrations");
        std::vector<std::future<void>> starts;
        for (int i = 0; i < 3; ++i)
            starts.push_back(std::async(std::launch::async, [&] { PostgresStore store(conninfo, 1); }));
        for (auto &start : starts)
            start.get();
        pg::Connection db(conninfo);
        QCOMPARE(db.run("SELECT version FROM schema_version").rows(), 1);
        QCOMPARE(db.run("SELECT version FROM schema_version").integer(0, 0), PostgresStore::schemaVersion());

        db.run("UPDATE schema_version SET version = $1", std::int64_t(PostgresStore::schemaVersion() + 1));
        try {
            PostgresStore newer(conninfo, 1);
            QFAIL("a newer schema was taken");
        } catch (const std::runtime_error &error) {
            QVERIFY(std::string(error.what()).find("newer server") != std::string::npos);
        }
    }

    // Two units of work hold their transactions at the same time (one lock for the whole
    // store would keep the second waiting for the first, which waits for the second).
    void transactionsRunTogether()
    {
        const std::string conninfo = test::PostgresCluster::shared().createDatabase("pool");
        PostgresStore store(conninfo, 2);
        std::latch bothInside(2);
        const auto work = [&](const char *user) {
            return std::async(std::launch::async, [&store, &bothInside, user] {
                store.transaction([&](server::SqlSession &db) {
                    db.execute("INSERT INTO user_versions (user_id, last_version) VALUES ($1, 0)", user);
                    bothInside.arrive_and_wait();
                });
            });
        };
        auto first = work("ada"), second = work("bob");
        QCOMPARE(first.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        QCOMPARE(second.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        first.get();
        second.get();
        QCOMPARE(store.transaction([](server::SqlSession &db) {
            return db.query("SELECT COUNT(*) FROM user_versions").integerOrZero();
        }), 2);

        // A unit of work that throws leaves nothing behind.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, store.transaction([](server::SqlSession &db) {
            db.execute("INSERT INTO user_versions (user_id) VALUES ($1)", "cy");
            throw std::runtime_error("changed my mind");
        }));
        QCOMPARE(store.transaction([](server::SqlSession &db) {
            return db.query("SELECT COUNT(*) FROM user_versions WHERE user_id = 'cy'").integerOrZero();
        }), 0);
    }
};

QTEST_GUILESS_MAIN(PostgresStoreTest)
#include "test_postgres_store.moc"
