// The PostgreSQL wrapper against a real server (a private cluster started by the test).
#include "postgres/postgres.h"
#include "postgres_cluster.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace mnemara;
using pg::Connection;
using pg::PgError;
using pg::Transaction;

class PostgresTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { conninfo_ = test::PostgresCluster::shared().createDatabase("wrapper"); }

    // Every kind of value goes in as a parameter and reads back as it was; text that looks
    // like SQL is only text.
    void valuesRoundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("integer");
        QTest::addColumn<double>("real");
        QTest::addColumn<bool>("flag");
        QTest::newRow("plain") << "hola" << qint64(42) << 0.1 << true;
        QTest::newRow("extremes") << "" << std::numeric_limits<qint64>::min() << 1e300 << false;
        QTest::newRow("largest") << QString::fromUtf8("ёжик 🦔") << std::numeric_limits<qint64>::max()
                                 << std::numeric_limits<double>::denorm_min() << true;
        QTest::newRow("sql in a value") << "'); DROP TABLE kinds; --" << qint64(-1) << -2.5 << false;
    }

    void valuesRoundTrip()
    {
        QFETCH(QString, text);
        QFETCH(qint64, integer);
        QFETCH(double, real);
        QFETCH(bool, flag);
        Connection db(conninfo_);
        db.exec("CREATE TABLE IF NOT EXISTS kinds (t TEXT, i INT8, r FLOAT8, b BOOL, n TEXT)");
        db.exec("TRUNCATE kinds");
        const pg::Result inserted = db.run("INSERT INTO kinds (t, i, r, b, n) VALUES ($1, $2, $3, $4, $5)", text,
                                           std::int64_t(integer), real, flag, std::optional<QString>());
        QCOMPARE(inserted.changed(), 1);
        const pg::Result row = db.run("SELECT t, i, r, b, n FROM kinds");
        QCOMPARE(row.rows(), 1);
        QCOMPARE(row.text(0, 0), text);
        QCOMPARE(row.integer(0, 1), integer);
        QCOMPARE(row.real(0, 2), real);
        QCOMPARE(row.boolean(0, 3), flag);
        QVERIFY(!row.optionalText(0, 4));
    }

    // A transaction left without commit rolls back, a refused statement names its SQLSTATE,
    // and the connection goes on working after both.
    void transactions()
    {
        Connection db(conninfo_);
        db.exec("CREATE TABLE people (email TEXT PRIMARY KEY, n INT8 NOT NULL)");
        {
            Transaction tx(db);
            db.run("INSERT INTO people (email, n) VALUES ($1, $2)", "ada@example.org", std::int64_t(1));
        }
        QCOMPARE(db.run("SELECT COUNT(*) FROM people").integer(0, 0), 0);
        {
            Transaction tx(db);
            db.run("INSERT INTO people (email, n) VALUES ($1, $2)", "ada@example.org", std::int64_t(1));
            tx.commit();
        }
        try {
            Transaction tx(db);
            db.run("INSERT INTO people (email, n) VALUES ($1, $2)", "ada@example.org", std::int64_t(2));
            tx.commit();
            QFAIL("a second row with the same key was taken");
        } catch (const PgError &error) {
            QVERIFY(error.uniqueViolation());
        }
        const pg::Result kept = db.run("UPDATE people SET n = n + 1 WHERE email = $1 RETURNING n", "ada@example.org");
        QCOMPARE(kept.integer(0, 0), 2);
        QVERIFY_THROWS_EXCEPTION(PgError, db.run("SELECT nothing FROM nowhere"));
        QVERIFY(db.healthy());
        QVERIFY_THROWS_EXCEPTION(PgError, Connection("host=/nonexistent port=1 dbname=x"));
    }

    // A caught failure spoils the transaction: its commit says so instead of saving nothing
    // in silence; a transaction inside another is refused; one SQL text takes a whole number
    // one time and a fraction the next.
    void failuresAreNotSwallowed()
    {
        Connection db(conninfo_);
        db.exec("CREATE TABLE IF NOT EXISTS marks (email TEXT PRIMARY KEY, score FLOAT8)");
        {
            Transaction tx(db);
            db.run("INSERT INTO marks (email, score) VALUES ($1, $2)", "ada@example.org", std::int64_t(1));
            try {
                db.run("INSERT INTO marks (email, score) VALUES ($1, $2)", "ada@example.org", std::int64_t(2));
            } catch (const PgError &) {
                // a caller that goes on as SQLite would let it
            }
            QVERIFY_THROWS_EXCEPTION(PgError, tx.commit());
        }
        QCOMPARE(db.run("SELECT COUNT(*) FROM marks").integer(0, 0), 0);

        Transaction outer(db);
        QVERIFY_THROWS_EXCEPTION(std::logic_error, Transaction{db});
        const std::string insert = "INSERT INTO marks (email, score) VALUES ($1, $2)";
        db.run(insert, "a", std::int64_t(2));
        db.run(insert, "b", 0.5);
        db.run(insert, "c", nullptr);
        outer.commit();
        QCOMPARE(db.run("SELECT SUM(score) FROM marks").real(0, 0), 2.5);
    }

    // Two workers claim different jobs at once: a row one holds is skipped by the other.
    void workersClaimDifferentRows()
    {
        Connection first(conninfo_), second(conninfo_);
        first.exec("CREATE TABLE jobs (id INT8 PRIMARY KEY, taken_by TEXT)");
        first.exec("INSERT INTO jobs (id) VALUES (1), (2)");
        const std::string claim = "SELECT id FROM jobs WHERE taken_by IS NULL ORDER BY id LIMIT 1 FOR UPDATE SKIP LOCKED";
        Transaction a(first), b(second);
        QCOMPARE(first.run(claim).integer(0, 0), 1);
        QCOMPARE(second.run(claim).integer(0, 0), 2);
    }

    // A statement prepared before another server changed the table's columns fails once
    // (its transaction is lost), then is prepared anew.
    void aChangedSchemaIsPreparedAnew()
    {
        Connection db(conninfo_), newer(conninfo_);
        db.exec("CREATE TABLE notes (id INT8 PRIMARY KEY)");
        db.exec("INSERT INTO notes VALUES (1)");
        const std::string select = "SELECT * FROM notes WHERE id = $1";
        QCOMPARE(db.run(select, std::int64_t(1)).columns(), 1);
        newer.exec("ALTER TABLE notes ADD COLUMN text TEXT");
        try {
            db.run(select, std::int64_t(1));
        } catch (const PgError &error) {
            QCOMPARE(error.sqlState(), std::string("0A000"));
        }
        QCOMPARE(db.run(select, std::int64_t(1)).columns(), 2);
        QCOMPARE(db.run("SELECT COUNT(*) FROM notes").integer(0, 0), 1);  // a statement named anew
    }

private:
    std::string conninfo_;
};

QTEST_GUILESS_MAIN(PostgresTest)
#include "test_postgres.moc"
