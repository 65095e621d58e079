// The account server's PostgreSQL store: its schema against the SQLite one, its migrations,
// and a pool that runs different transactions at the same time.
#include "postgres_cluster.h"
#include "postgres_store.h"
#include "sqlite_server_store.h"
#include "sqlite/sqlite.h"

#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <future>
#include <iterator>
#include <condition_variable>
#include <mutex>
#include <map>
#include <set>
#include <thread>

using namespace mnemara;
using server::PostgresStore;

namespace {

// Table → its columns as "name type" (with " not null" where it must hold a value), and
// "index NAME [unique] (COLUMNS)" for each index made by name.
using Schema = std::map<std::string, std::set<std::string>>;

Schema sqliteSchema()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("server.sqlite"));
    { server::SqliteServerStore store(path); }
    SqliteConnection db(path);
    Schema schema;
    auto &tables = db.prepare("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'");
    std::vector<QString> names;
    while (tables.step())
        names.push_back(tables.text(0));
    tables.reset();
    // The types as PostgreSQL's schema spells them.
    const std::map<QString, std::string> types{
        {"TEXT", "text"}, {"INTEGER", "bigint"}, {"REAL", "double precision"}};
    for (const QString &table : names) {
        std::set<std::string> &entries = schema[table.toStdString()];
        auto &columns = db.prepare("SELECT name, type, \"notnull\", pk FROM pragma_table_info(?)");
        columns.bindAll(table);
        while (columns.step()) {
            // A key holds a value on PostgreSQL whatever it says, and must on SQLite too.
            const bool required = columns.integer(2) != 0 || columns.integer(3) != 0;
            entries.insert(columns.text(0).toStdString() + ' ' + types.at(columns.text(1).toUpper())
                           + (required ? " not null" : ""));
        }
        columns.reset();
        auto &indexes = db.prepare("SELECT name, \"unique\" FROM pragma_index_list(?) WHERE origin = 'c'");
        indexes.bindAll(table);
        std::vector<std::pair<QString, bool>> named;
        while (indexes.step())
            named.emplace_back(indexes.text(0), indexes.integer(1) != 0);
        indexes.reset();
        for (const auto &[index, unique] : named) {
            auto &parts = db.prepare("SELECT name FROM pragma_index_info(?) ORDER BY seqno");
            parts.bindAll(index);
            QStringList keys;
            while (parts.step())
                keys << parts.text(0);
            parts.reset();
            entries.insert("index " + index.toStdString() + (unique ? " unique" : "") + " ("
                           + keys.join(QStringLiteral(", ")).toStdString() + ")");
        }
    }
    return schema;
}

Schema postgresSchema(const std::string &conninfo)
{
    pg::Connection db(conninfo);
    Schema schema;
    const pg::Result columns = db.run("SELECT table_name, column_name, data_type, is_nullable "
                                      "FROM information_schema.columns WHERE table_schema = 'public'");
    for (int row = 0; row < columns.rows(); ++row)
        schema[columns.text(row, 0).toStdString()].insert(
            columns.text(row, 1).toStdString() + ' ' + columns.text(row, 2).toStdString()
            + (columns.text(row, 3) == QLatin1String("NO") ? " not null" : ""));
    // Indexes made by name (not those of keys and UNIQUE constraints), with their columns.
    const pg::Result indexes = db.run(
        "SELECT t.relname, i.relname, x.indisunique, "
        "  (SELECT string_agg(a.attname, ', ' ORDER BY k.n) FROM unnest(x.indkey) WITH ORDINALITY AS k(attnum, n) "
        "   JOIN pg_attribute a ON a.attrelid = t.oid AND a.attnum = k.attnum) "
        "FROM pg_index x JOIN pg_class i ON i.oid = x.indexrelid JOIN pg_class t ON t.oid = x.indrelid "
        "JOIN pg_namespace ns ON ns.oid = t.relnamespace "
        "WHERE ns.nspname = 'public' AND NOT EXISTS (SELECT 1 FROM pg_constraint c WHERE c.conindid = x.indexrelid)");
    for (int row = 0; row < indexes.rows(); ++row)
        schema[indexes.text(row, 0).toStdString()].insert(
            "index " + indexes.text(row, 1).toStdString() + (indexes.integerOrBoolean(row, 2) ? " unique" : "") + " ("
            + indexes.text(row, 3).toStdString() + ")");
    return schema;
}

} // namespace

class PostgresStoreTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Every table, column (with its type and whether it must hold a value) and index of the
    // SQLite file is in the PostgreSQL schema too (which adds its version table and the
    // secret the file keeps beside it): a step added to one and not the other fails here.
    void schemaMatchesTheSqliteFile()
    {
        const std::string conninfo = test::PostgresCluster::shared().createDatabase("schema");
        PostgresStore store(conninfo, 1);
        Schema postgres = postgresSchema(conninfo);
        QCOMPARE(postgres.erase("schema_version"), std::size_t(1));
        QCOMPARE(postgres.erase("server_settings"), std::size_t(1));
        const Schema sqlite = sqliteSchema();
        for (const auto &[table, entries] : sqlite) {
            std::vector<std::string> differing;
            std::set_symmetric_difference(entries.begin(), entries.end(), postgres[table].begin(), postgres[table].end(),
                                          std::back_inserter(differing));
            std::string said = table + ":";
            for (const std::string &entry : differing)
                said += " [" + entry + "]";
            QVERIFY2(differing.empty(), said.c_str());
        }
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
    // store would keep the second waiting for the first, which waits for the second: each
    // gives up after a while, so that fails rather than hangs).
    void transactionsRunTogether()
    {
        const std::string conninfo = test::PostgresCluster::shared().createDatabase("pool");
        PostgresStore store(conninfo, 2);
        std::mutex mutex;
        std::condition_variable arrived;
        int inside = 0;
        const auto work = [&](const char *user) {
            return std::async(std::launch::async, [&, user] {
                return store.transaction([&](server::SqlSession &db) {
                    db.execute("INSERT INTO user_versions (user_id, last_version) VALUES ($1, 0)", user);
                    std::unique_lock lock(mutex);
                    ++inside;
                    arrived.notify_all();
                    return arrived.wait_for(lock, std::chrono::seconds(10), [&] { return inside == 2; });
                });
            });
        };
        auto first = work("ada"), second = work("bob");
        QVERIFY(first.get());
        QVERIFY(second.get());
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
