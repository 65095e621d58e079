/*
 * Builds database files laid out as older schema versions, opens them through the app's database
 * and then reads the result over a separate plain SQLite connection. Awaiting `schemaVersion()` is
 * the first statement on each app database, and it is what creates or upgrades the file. The old
 * layouts are cumulative: the version 1 tables come first, then the version 2 and version 3
 * changes, and the sample rows last. The other tests cover a new file, an upgrade that fails
 * midway, a file newer than the app and a path that cannot be opened.
 */
#include "db/app_database.h"
#include "db/connection/connection_io.h"
#include "db/schema.h"

#include "await.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <sqlite3.h>

using namespace mnemara;

namespace {

// Direct access to a database file, for building old files and inspecting results.
class RawFile {
public:
    // `sqlite3_open` creates a missing file, which is how the tests start an old database from
    // nothing.
    explicit RawFile(const QString &path) { sqlite3_open(path.toUtf8().constData(), &db_); }
    ~RawFile() { sqlite3_close(db_); }

    // Runs a whole script, since `sqlite3_exec` accepts several statements separated by
    // semicolons. On an error `QFAIL` records the failure and returns from this method only, so
    // the calling test carries on with its next line.
    void exec(const QString &sql)
    {
        char *error = nullptr;
        if (sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
            const QString message = QString::fromUtf8(error);
            // SQLite allocated this text, so it is released here. The `QString` above already
            // holds a copy for the failure message.
            sqlite3_free(error);
            QFAIL(qPrintable(message + QStringLiteral(" in ") + sql));
        }
    }

    // Returns each value as text, so an integer 3 is compared as "3". Only the first statement in
    // `sql` is run, because the prepare call compiles one statement.
    QList<QStringList> rows(const QString &sql)
    {
        QList<QStringList> result;
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(db_, sql.toUtf8().constData(), -1, &stmt, nullptr);
        // SQL that does not compile leaves `stmt` null; stepping it does not give `SQLITE_ROW`, so
        // the result is an empty list.
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            QStringList row;
            for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                // NULL gets its own marker so that expectations can tell it from an empty string.
                // The type is asked for before the text, because reading a column as text may
                // convert it.
                row << (sqlite3_column_type(stmt, i) == SQLITE_NULL
                            ? QStringLiteral("<null>")
                            : QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, i))));
            }
            result << row;
        }
        sqlite3_finalize(stmt);
        return result;
    }

    // First column of the first row, or an empty string when there are no rows, as `value(0)`
    // falls back to a default instead of asserting.
    QString scalar(const QString &sql) { return rows(sql).value(0).value(0); }

private:
    sqlite3 *db_ = nullptr;
};

// The tables as version 1 wrote them: no deck languages, no search text, no review
// attempts, no card_tags and no indexes.
void writeVersion1(RawFile &file)
{
    // The script ends by setting `user_version`, the number that marks the file's schema version.
    // Leave it in step with the tables above it, or the upgrade would start from the wrong layout.
    file.exec(QStringLiteral(R"(
CREATE TABLE decks (account_id TEXT NOT NULL, id TEXT NOT NULL, name TEXT NOT NULL,
  description TEXT NOT NULL DEFAULT '', color TEXT NOT NULL DEFAULT '', version INTEGER NOT NULL,
  created_at TEXT NOT NULL, updated_at TEXT NOT NULL, PRIMARY KEY (account_id, id));
CREATE TABLE cards (account_id TEXT NOT NULL, id TEXT NOT NULL, deck_id TEXT NOT NULL, card_type TEXT NOT NULL,
  fields_json TEXT NOT NULL, tags_json TEXT NOT NULL DEFAULT '[]', media_json TEXT NOT NULL DEFAULT '[]',
  tts_media_id TEXT NULL, tts_media_slug TEXT NULL, version INTEGER NOT NULL, sched_json TEXT NOT NULL,
  due TEXT NOT NULL, created_at TEXT NOT NULL, updated_at TEXT NOT NULL, PRIMARY KEY (account_id, id));
CREATE TABLE review_ops (account_id TEXT NOT NULL, operation_id TEXT NOT NULL, device_id TEXT NOT NULL,
  card_id TEXT NOT NULL, deck_id TEXT NOT NULL, rating INTEGER NOT NULL, reviewed_at TEXT NOT NULL,
  base_card_version INTEGER NOT NULL, status TEXT NOT NULL, before_json TEXT NOT NULL, after_json TEXT NOT NULL,
  PRIMARY KEY (account_id, operation_id));
CREATE TABLE outbox_ops (account_id TEXT NOT NULL, operation_id TEXT NOT NULL, device_id TEXT NOT NULL,
  client_sequence INTEGER NOT NULL, entity_type TEXT NOT NULL, entity_id TEXT NOT NULL, action TEXT NOT NULL,
  base_version INTEGER NOT NULL, payload_json TEXT NULL, dependencies_json TEXT NOT NULL DEFAULT '[]',
  status TEXT NOT NULL, attempts INTEGER NOT NULL DEFAULT 0, last_error TEXT NULL, created_at TEXT NOT NULL,
  PRIMARY KEY (account_id, operation_id));
CREATE TABLE tombstones (account_id TEXT NOT NULL, entity_type TEXT NOT NULL, entity_id TEXT NOT NULL,
  version INTEGER NOT NULL, operation_id TEXT NOT NULL, deleted_at TEXT NOT NULL,
  PRIMARY KEY (account_id, entity_type, entity_id));
CREATE TABLE sync_states (account_id TEXT NOT NULL, cursor TEXT NOT NULL DEFAULT '',
  next_client_sequence INTEGER NOT NULL DEFAULT 1, syncing INTEGER NOT NULL DEFAULT 0 CHECK (syncing IN (0, 1)),
  last_successful_sync_at TEXT NULL, last_error TEXT NULL, PRIMARY KEY (account_id));
PRAGMA user_version = 1;
)"));
}

// Alters `review_ops` and indexes tables from version 1, so it must run after `writeVersion1`.
void addVersion2(RawFile &file)
{
    file.exec(QStringLiteral(R"(
ALTER TABLE review_ops ADD COLUMN attempts INTEGER NOT NULL DEFAULT 0;
CREATE INDEX idx_cards_account_due ON cards (account_id, due);
CREATE INDEX idx_cards_account_deck ON cards (account_id, deck_id);
CREATE INDEX idx_outbox_account_status ON outbox_ops (account_id, status);
CREATE INDEX idx_review_ops_account_status ON review_ops (account_id, status);
PRAGMA user_version = 2;
)"));
}

// `search_text` is nullable, so a card inserted without it holds NULL. The version 3 test relies
// on that to see whether cards were indexed.
void addVersion3(RawFile &file)
{
    file.exec(QStringLiteral(R"(
ALTER TABLE cards ADD COLUMN search_text TEXT NULL;
CREATE TABLE card_tags (account_id TEXT NOT NULL, card_id TEXT NOT NULL, tag TEXT NOT NULL,
  tag_lower TEXT NOT NULL, PRIMARY KEY (account_id, card_id, tag_lower));
CREATE INDEX idx_card_tags_account_tag ON card_tags (account_id, tag_lower);
PRAGMA user_version = 3;
)"));
}

void insertSampleRows(RawFile &file)
{
    // The columns are named, so the same rows fit the version 1, 2 and 3 layouts. The data holds
    // edge cases: "Verb" in three spellings, one padded with spaces, a number among the fields, a
    // tag list that is not JSON, and the card id 'c1' in two accounts.
    file.exec(QStringLiteral(R"(
INSERT INTO decks (account_id, id, name, version, created_at, updated_at)
  VALUES ('u1', 'd1', 'Spanish', 3, '2024-01-01T00:00:00.000Z', '2024-01-02T00:00:00.000Z');
INSERT INTO cards (account_id, id, deck_id, card_type, fields_json, tags_json, version, sched_json, due,
                   created_at, updated_at)
  VALUES ('u1', 'c1', 'd1', 'basic', '{"front":"Hola","back":"Привет","n":42}', '["Verb"," verb ","VERB","Food"]',
          2, '{}', '', '2024-01-01T00:00:00.000Z', '2024-01-01T00:00:00.000Z'),
         ('u2', 'c1', 'd9', 'basic', '{"front":"x"}', 'not json', 1, '{}', '',
          '2024-01-01T00:00:00.000Z', '2024-01-01T00:00:00.000Z');
INSERT INTO review_ops (account_id, operation_id, device_id, card_id, deck_id, rating, reviewed_at,
                        base_card_version, status, before_json, after_json)
  VALUES ('u1', 'r1', 'dev', 'c1', 'd1', 3, '2024-01-03T00:00:00.000Z', 2, 'pending', '{}', '{}');
)"));
}

// Kept in alphabetical order, because it is compared as a list with names read using ORDER BY.
// `conflicts` and `review_log` are in none of the old layouts written above, so an upgrade has to
// create them.
const QStringList allTables{"card_tags", "cards", "conflicts", "decks", "outbox_ops", "review_log", "review_ops",
                            "sync_states", "tombstones"};
const QStringList allIndexes{"idx_card_tags_account_tag", "idx_cards_account_deck", "idx_cards_account_due",
                             "idx_outbox_account_status", "idx_review_log_arrival", "idx_review_log_card",
                             "idx_review_ops_account_status"};
// Derived structures beside the schema proper, with their triggers.
const QStringList derived{"card_search_trigrams", "card_stages", "card_stages_delete", "card_stages_insert",
                          "card_stages_update", "due_days", "due_days_delete", "due_days_insert", "due_days_update",
                          "idx_card_tags_account_tag_written", "idx_cards_account_deck_due",
                          "idx_cards_account_deck_updated", "idx_cards_account_updated", "idx_outbox_account_entity",
                          "review_buckets", "tag_cards", "tag_cards_delete", "tag_cards_insert", "tag_cards_update"};

// Has no type filter, so tables, indexes and triggers are all matched against `derived`. A missing
// one makes the result shorter than `derived`, which must therefore stay sorted by name too.
QStringList derivedNames(RawFile &file)
{
    QStringList result;
    for (const QStringList &row : file.rows(QStringLiteral("SELECT name FROM sqlite_master ORDER BY name")))
        if (derived.contains(row.first()))
            result << row.first();
    return result;
}

QStringList names(RawFile &file, const char *type)
{
    QStringList result;
    // Leaves out SQLite's own objects, such as the automatic indexes behind the primary keys, and
    // names beginning with `card_search_`. What remains and is not in `derived` must match the
    // expected list exactly, so an unexpected table or index fails the test as well.
    for (const QStringList &row : file.rows(QStringLiteral("SELECT name FROM sqlite_master WHERE type = '%1' "
                                                           "AND name NOT LIKE 'sqlite_%' AND name NOT LIKE 'card_search_%' "
                                                           "ORDER BY name")
                                                .arg(QLatin1String(type))))
        if (!derived.contains(row.first()))
            result << row.first();
    return result;
}

} // namespace

class SchemaTest : public QObject {
    Q_OBJECT

private:
    // One folder serves all the tests, so each needs its own file name. A reused name would open a
    // file that an earlier test had already upgraded.
    QTemporaryDir dir_;
    QString path(const char *name) const { return dir_.filePath(QLatin1String(name)); }

    // Opens the file through the app's database and returns the version it ends with.
    int openWithApp(const QString &file)
    {
        // Local to this method, so it is destroyed before the caller opens its own connection to
        // the file.
        AppDatabase database(openDatabaseFile(file));
        return test::await(database.schemaVersion());
    }

private Q_SLOTS:
    void nothingIsTouchedBeforeTheFirstStatement()
    {
        const QString file = path("lazy.sqlite");
        {
            AppDatabase database(openDatabaseFile(file));
            // Gives queued events a chance to run, so that an open merely posted to the event loop
            // would be noticed by the next check.
            QCoreApplication::processEvents();
            QVERIFY(!QFile::exists(file));
            // 6 is the current schema version. The other tests repeat the number, and the file
            // from a newer version uses 7, so a new schema version means changing them together.
            QCOMPARE(test::await(database.schemaVersion()), 6);
        }
        QVERIFY(QFile::exists(file));
    }

    void newFileGetsEveryTableAndIndex()
    {
        const QString file = path("new.sqlite");
        QCOMPARE(openWithApp(file), 6);
        RawFile raw(file);
        QCOMPARE(names(raw, "table"), allTables);
        QCOMPARE(names(raw, "index"), allIndexes);
        // Completes the two checks above: `names` skips whatever is in `derived`, so those
        // structures are verified only here.
        QCOMPARE(derivedNames(raw), derived);
        // Column order and defaults as declared.
        QCOMPARE(raw.rows(QStringLiteral("SELECT name, type, \"notnull\", dflt_value FROM pragma_table_info('decks')")),
                 (QList<QStringList>{{"account_id", "TEXT", "1", "<null>"},
                                     {"id", "TEXT", "1", "<null>"},
                                     {"name", "TEXT", "1", "<null>"},
                                     {"description", "TEXT", "1", "''"},
                                     {"color", "TEXT", "1", "''"},
                                     {"language", "TEXT", "1", "''"},
                                     {"translation_language", "TEXT", "1", "''"},
                                     {"version", "INTEGER", "1", "<null>"},
                                     {"created_at", "TEXT", "1", "<null>"},
                                     {"updated_at", "TEXT", "1", "<null>"}}));
        // Only the account is given, so the row read back shows the defaults: an empty cursor,
        // sequence 1 and not syncing.
        raw.exec(QStringLiteral("INSERT INTO sync_states (account_id) VALUES ('u1')"));
        QCOMPARE(raw.rows(QStringLiteral("SELECT cursor, next_client_sequence, syncing FROM sync_states")),
                 (QList<QStringList>{{"", "1", "0"}}));
        // The same deck id may exist in two accounts.
        raw.exec(QStringLiteral("INSERT INTO decks (account_id, id, name, version, created_at, updated_at) VALUES "
                                "('a', 'd', 'x', 0, 't', 't'), ('b', 'd', 'y', 0, 't', 't')"));
    }

    void syncingAcceptsOnlyZeroAndOne()
    {
        const QString file = path("check.sqlite");
        openWithApp(file);
        // Uses a bare handle because `RawFile::exec` would fail the test on the very error that is
        // expected here.
        sqlite3 *db = nullptr;
        sqlite3_open(file.toUtf8().constData(), &db);
        // The value 2 breaks the column's CHECK. The result is compared with the primary code
        // `SQLITE_CONSTRAINT`, which is what a connection returns while extended result codes are
        // off.
        QCOMPARE(sqlite3_exec(db, "INSERT INTO sync_states (account_id, syncing) VALUES ('u', 2)", nullptr, nullptr,
                              nullptr),
                 SQLITE_CONSTRAINT);
        sqlite3_close(db);
    }

    // Each row runs the upgrade test once. Version 3 has a test of its own, because its cards are
    // expected to stay unindexed.
    void upgradesKeepDataAndIndexExistingCards_data()
    {
        QTest::addColumn<int>("fromVersion");
        QTest::newRow("version 1") << 1;
        QTest::newRow("version 2") << 2;
    }

    void upgradesKeepDataAndIndexExistingCards()
    {
        QFETCH(int, fromVersion);
        // A separate file for each row, since the folder is shared and the first run leaves its
        // file at version 6.
        const QString file = path(fromVersion == 1 ? "v1.sqlite" : "v2.sqlite");
        {
            // The inner block closes this connection before the app opens the file.
            RawFile raw(file);
            writeVersion1(raw);
            if (fromVersion >= 2)
                addVersion2(raw);
            insertSampleRows(raw);
        }
        QCOMPARE(openWithApp(file), 6);

        RawFile raw(file);
        QCOMPARE(names(raw, "table"), allTables);
        QCOMPARE(names(raw, "index"), allIndexes);
        QCOMPARE(derivedNames(raw), derived);
        // One row for each sample card: 'c1' of u1 and 'c1' of u2.
        QCOMPARE(raw.scalar(QStringLiteral("SELECT count(*) FROM card_search_trigrams")), QString("2"));
        QCOMPARE(raw.rows(QStringLiteral("SELECT name, version, language, translation_language FROM decks")),
                 (QList<QStringList>{{"Spanish", "3", "", ""}}));
        // The text is the field values and then the tags, lowercased and joined by line breaks.
        // For u1, "Hola", "Привет" and 42 are followed by all four tags, trimmed but with repeats
        // kept. The unreadable tag list of u2 adds nothing, leaving just "x".
        QCOMPARE(raw.rows(QStringLiteral("SELECT account_id, search_text FROM cards ORDER BY account_id")),
                 (QList<QStringList>{{"u1", "hola\nпривет\n42\nverb\nverb\nverb\nfood"}, {"u2", "x"}}));
        // Here repeats are merged by the trimmed, lowercased tag: "Verb", " verb " and "VERB"
        // become one row that keeps the first spelling. The card of u2 has no rows.
        QCOMPARE(raw.rows(QStringLiteral("SELECT account_id, card_id, tag, tag_lower FROM card_tags "
                                         "ORDER BY account_id, tag_lower")),
                 (QList<QStringList>{{"u1", "c1", "Food", "food"}, {"u1", "c1", "Verb", "verb"}}));
        // The sample row gives no attempts, so 0 comes from the column's default, whether the
        // upgrade or the version 2 layout added the column.
        QCOMPARE(raw.rows(QStringLiteral("SELECT operation_id, attempts FROM review_ops")),
                 (QList<QStringList>{{"r1", "0"}}));
        // The reviews made here become the start of the history, counted in the buckets.
        QCOMPARE(raw.rows(QStringLiteral("SELECT operation_id, card_id, deck_id, rating, reviewed_at, elapsed_days, "
                                         "arrival FROM review_log")),
                 (QList<QStringList>{{"r1", "c1", "d1", "3", "2024-01-03T00:00:00.000Z", "<null>", "1"}}));
        // A single review is counted twice, once under the empty scope for the whole account and
        // once under 'd:d1' for its deck.
        QCOMPARE(raw.rows(QStringLiteral("SELECT account_id, scope, reviews FROM review_buckets ORDER BY scope")),
                 (QList<QStringList>{{"u1", "", "1"}, {"u1", "d:d1", "1"}}));
        // Both cards have an empty schedule object and land in stage 0, one for each account and
        // deck.
        QCOMPARE(raw.rows(QStringLiteral("SELECT account_id, deck_id, stage, cards FROM card_stages ORDER BY 1")),
                 (QList<QStringList>{{"u1", "d1", "0", "1"}, {"u2", "d9", "0", "1"}}));
        // Changes queued before the base content was kept have none.
        QCOMPARE(raw.scalar(QStringLiteral("SELECT name FROM pragma_table_info('outbox_ops') ORDER BY cid DESC LIMIT 1")),
                 QString("base_payload_json"));
    }

    // The sample cards go in with no search text and no tag rows, although u1's card has tags. If
    // upgrading from version 3 indexed cards, both checks on them would fail, so they show that
    // this work belongs to an earlier step.
    void version3OnlyGainsDeckLanguages()
    {
        const QString file = path("v3.sqlite");
        {
            RawFile raw(file);
            writeVersion1(raw);
            addVersion2(raw);
            addVersion3(raw);
            insertSampleRows(raw);
        }
        QCOMPARE(openWithApp(file), 6);
        RawFile raw(file);
        // Cards are not re-indexed: their search text stays as it was.
        QCOMPARE(raw.scalar(QStringLiteral("SELECT count(*) FROM cards WHERE search_text IS NULL")), QString("2"));
        // Still empty, as the sample rows write nothing to this table themselves.
        QCOMPARE(raw.scalar(QStringLiteral("SELECT count(*) FROM card_tags")), QString("0"));
        QCOMPARE(raw.rows(QStringLiteral("SELECT language, translation_language FROM decks")),
                 (QList<QStringList>{{"", ""}}));
    }

    void failedUpgradeLeavesTheFileAsItWas()
    {
        const QString file = path("broken-v3.sqlite");
        {
            RawFile raw(file);
            writeVersion1(raw);
            addVersion2(raw);
            addVersion3(raw);
            insertSampleRows(raw);
            // A column the version-4 step wants to add already exists: that step fails
            // after the first column was added.
            raw.exec(QStringLiteral("ALTER TABLE decks ADD COLUMN translation_language TEXT NOT NULL DEFAULT ''"));
        }
        AppDatabase database(openDatabaseFile(file));
        // The second round uses the same database object and shows that the failure is reported
        // again, not just to the statement that first met it.
        for (int attempt = 0; attempt < 2; ++attempt) {
            bool failed = false;
            try {
                test::await(database.schemaVersion());
            } catch (const StoreError &error) {
                // Checks SQLite's message so that a failure for some other reason does not pass as
                // the expected one.
                failed = QString::fromUtf8(error.what()).contains(QStringLiteral("duplicate column"));
            }
            QVERIFY2(failed, "every statement reports the failed upgrade");
        }
        RawFile raw(file);
        QCOMPARE(raw.scalar(QStringLiteral("PRAGMA user_version")), QString("3"));
        // `language` was added before the step failed on `translation_language`. Its absence, with
        // the version still 3, shows that the step was rolled back as a whole.
        QCOMPARE(raw.scalar(QStringLiteral("SELECT count(*) FROM pragma_table_info('decks') WHERE name = 'language'")),
                 QString("0"));
    }

    void fileFromANewerVersionIsRefused()
    {
        const QString file = path("future.sqlite");
        {
            RawFile raw(file);
            // One above the current version, so no upgrade path leads from it.
            raw.exec(QStringLiteral("CREATE TABLE decks (x TEXT); PRAGMA user_version = 7;"));
        }
        AppDatabase database(openDatabaseFile(file));
        QVERIFY_THROWS_EXCEPTION(StoreError, test::await(database.schemaVersion()));
        RawFile raw(file);
        // The refusal must leave the version number alone, so that the newer app can still
        // recognise its file.
        QCOMPARE(raw.scalar(QStringLiteral("PRAGMA user_version")), QString("7"));
    }

    void unopenableFileFailsEveryStatement()
    {
        // SQLite creates a missing file but not a missing folder, so this open cannot succeed.
        // Constructing the database does not throw; the error appears when a statement is awaited.
        AppDatabase database(openDatabaseFile(dir_.filePath(QStringLiteral("missing-folder/db.sqlite"))));
        QVERIFY_THROWS_EXCEPTION(StoreError, test::await(database.schemaVersion()));
        // Asked twice on purpose: a failed open must keep failing later statements too.
        QVERIFY_THROWS_EXCEPTION(StoreError, test::await(database.schemaVersion()));
    }
};

// Runs the private slots as tests under a `QCoreApplication`, without a GUI. The moc file is
// included below because the `Q_OBJECT` class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(SchemaTest)
#include "test_schema.moc"
