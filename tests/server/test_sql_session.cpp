// One SQL text for both databases: the same statements give the same rows on SQLite and on
// PostgreSQL (a private cluster started by the test).
#include "postgres_cluster.h"
#include "sql_session.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace mnemara;
using namespace mnemara::server;

class SqlSessionTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sameRowsOnBothDatabases_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::newRow("sqlite") << "sqlite";
        QTest::newRow("postgres") << "postgres";
    }

    void sameRowsOnBothDatabases()
    {
        QFETCH(QString, backend);
        QTemporaryDir dir;
        std::unique_ptr<SqliteConnection> sqlite;
        std::unique_ptr<pg::Connection> postgres;
        std::unique_ptr<SqlSession> db;
        if (backend == QLatin1String("sqlite")) {
            sqlite = std::make_unique<SqliteConnection>(dir.filePath(QStringLiteral("s.sqlite")));
            db = std::make_unique<SqliteSession>(*sqlite);
            sqlite->exec("CREATE TABLE counters (k TEXT PRIMARY KEY, n BIGINT NOT NULL, r DOUBLE PRECISION, s TEXT)");
        } else {
            postgres = std::make_unique<pg::Connection>(test::PostgresCluster::shared().createDatabase("session"));
            db = std::make_unique<PostgresSession>(*postgres);
            postgres->exec("CREATE TABLE counters (k TEXT PRIMARY KEY, n BIGINT NOT NULL, r DOUBLE PRECISION, s TEXT)");
        }

        // Parameters out of order, one used twice, a null among them.
        QCOMPARE(db->execute("INSERT INTO counters (k, n, r, s) VALUES ($2, $1, $3, $2 || $4)", std::int64_t(5),
                             "ada", 0.25, std::optional<QString>()),
                 1);
        QCOMPARE(db->execute("INSERT INTO counters (k, n, r, s) VALUES ($1, $2, $3, $4)", "bob", std::int64_t(1),
                             std::optional<double>(), "x"),
                 1);
        // The upsert that hands out a user's next versions, with the value it leaves.
        const SqlRows counted = db->query("INSERT INTO counters (k, n) VALUES ($1, $2) ON CONFLICT (k) "
                                          "DO UPDATE SET n = counters.n + excluded.n RETURNING n",
                                          "ada", std::int64_t(3));
        QCOMPARE(counted.integer(0, 0), 8);

        const SqlRows rows = db->query("SELECT k, n, r, s FROM counters WHERE n >= $1 ORDER BY k", std::int64_t(0));
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.text(0, 0), QString("ada"));
        QCOMPARE(rows.integer(0, 1), 8);
        QCOMPARE(rows.real(0, 2), 0.25);
        QVERIFY(rows.isNull(0, 3));  // text joined with null is null in both
        QVERIFY(!rows.optionalReal(1, 2));
        QCOMPARE(rows.text(1, 3), QString("x"));

        QCOMPARE(db->execute("UPDATE counters SET n = n + 1 WHERE k <> $1", "nobody"), 2);
        // A parameter without a value is a mistake on both, never a null.
        QVERIFY_THROWS_EXCEPTION(std::exception, db->query("SELECT k FROM counters WHERE n = $2", std::int64_t(1)));
        QCOMPARE(db->query("SELECT COUNT(*) FROM counters WHERE s IS NULL").integer(0, 0), 1);
    }
};

QTEST_GUILESS_MAIN(SqlSessionTest)
#include "test_sql_session.moc"
