/*
 * Tests the app database on a real SQLite file. Work goes in as a function that receives the
 * Store, through run or through transaction, and the test awaits its result; the checks then look
 * at rows, at the search structures and at the tablesChanged signal. Much of it is about keeping
 * the derived data (search text, tag rows, trigram rows) equal to the cards through edits,
 * rollbacks and nested transactions. Each test starts with an empty file, so counts can be exact.
 */
#include "db/app_database.h"
#include "db/connection/connection_io.h"
#include "db/row_codec.h"

#include "await.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace mnemara;
using test::await;

namespace {

// The search text given here is a decoy: indexing has to replace it with text worked out from the
// fields and tags, and the tests compare against that.
CardRow card(const QString &account, const QString &id, const QString &tags = QStringLiteral("[]"))
{
    return CardRow{.accountId = account,
                   .id = id,
                   .deckId = QStringLiteral("d1"),
                   .cardType = QStringLiteral("basic"),
                   .fieldsJson = QStringLiteral(R"({"front":"Front","back":"Back"})"),
                   .tagsJson = tags,
                   .schedJson = QStringLiteral("{}"),
                   .due = QString(),
                   .createdAt = QStringLiteral("2024-05-01T09:30:00.000Z"),
                   .updatedAt = QStringLiteral("2024-05-01T09:30:00.000Z"),
                   .searchText = QStringLiteral("ignored")};
}

std::optional<CardRow> readCard(Store &store, const QString &account, const QString &id)
{
    // The codec supplies both the column list and the reader, so the two stay in the same order.
    // The row is copied out before the reset, which ends the read and leaves the statement free
    // for its next use.
    Statement &s = store.db().prepare(std::string("SELECT ") + rowcodec::cardColumns +
                                      " FROM cards WHERE account_id = ? AND id = ?");
    s.bindAll(account, id);
    std::optional<CardRow> row;
    if (s.step())
        row = rowcodec::readCard(s);
    s.reset();
    return row;
}

qint64 count(Store &store, const char *table)
{
    // A table name cannot be bound as a parameter, so it is joined into the SQL; pass only fixed
    // names. count(*) yields one row even for an empty table, so the step needs no check.
    Statement &s = store.db().prepare(std::string("SELECT count(*) FROM ") + table);
    s.step();
    const qint64 n = s.integer(0);
    s.reset();
    return n;
}

} // namespace

class AppDatabaseTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Declared after the directory and so destroyed before it: the database is closed by the time
    // its folder is removed.
    std::unique_ptr<AppDatabase> db_;

private Q_SLOTS:
    void init() { db_ = std::make_unique<AppDatabase>(openDatabaseFile(dir_.filePath(QStringLiteral("t.sqlite")))); }
    void cleanup()
    {
        // Closes the database before its file is deleted. The next init opens the same path, so a
        // file left behind would bring this test's cards into the next test.
        db_.reset();
        QFile::remove(dir_.filePath(QStringLiteral("t.sqlite")));
    }

    void indexingWritesSearchTextAndTagRows()
    {
        const auto stored = await(db_->transaction([](Store &store) {
            store.indexCard(card("u1", "c1", R"(["Verb", "verb ", "VERB", "Noun"])"));
            return readCard(store, "u1", "c1");
        }));
        QVERIFY(stored);
        // One line for each field, then one for each tag, all in lower case and trimmed. The three
        // spellings of "verb" are not merged in this text.
        QCOMPARE(stored->searchText, QString("front\nback\nverb\nverb\nverb\nnoun"));
        // Re-indexing with other tags replaces the tag rows.
        const qint64 tagRows = await(db_->transaction([](Store &store) {
            store.indexCard(card("u1", "c1", R"(["Other"])"));
            return count(store, "card_tags");
        }));
        // The two tags of the first version are gone and only "other" is counted; rows merely
        // added would give more than 1.
        QCOMPARE(tagRows, 1);
    }

    void rewritesKeepTheSearchIndexInStep()
    {
        // Delivers what opening the database may have queued, so that the spy starts with nothing
        // but this test's signals to come.
        QCoreApplication::processEvents();
        QSignalSpy spy(db_.get(), &AppDatabase::tablesChanged);
        const auto ids = [](const std::vector<CardRow> &cards) {
            QStringList found;
            for (const CardRow &c : cards)
                found << c.id;
            return found;
        };
        CardRow first = card("u1", "c1", R"(["Verb"])");
        first.fieldsJson = R"({"front":"Alphabet","back":"soup"})";
        await(db_->transaction([&](Store &store) { store.indexCard(first); }));
        QTRY_COMPARE(spy.size(), 1);
        spy.clear();

        // A schedule change: the text and tags are still found, and no second trigram row.
        const auto afterReview = await(db_->transaction([&](Store &store) {
            // Only the schedule and the due date differ, so the search data can stay as it is. The
            // checks show that it is still complete: found by text, found by tag and one trigram
            // row, not two.
            store.indexCard(first.copyWith({.schedJson = R"({"reps":1})", .due = "2024-06-01T00:00:00.000Z"}));
            return std::tuple(ids(store.searchCards("u1", "alphabet", {})), ids(store.searchCards("u1", "", {"verb"})),
                              count(store, "card_search_trigrams"), readCard(store, "u1", "c1")->due);
        }));
        QCOMPARE(afterReview, std::tuple(QStringList{"c1"}, QStringList{"c1"}, qint64(1),
                                         QString("2024-06-01T00:00:00.000Z")));
        QTRY_COMPARE(spy.size(), 1);
        // card_tags is absent from the set, so the tag rows were not touched by a change of
        // schedule.
        QCOMPARE(spy.takeFirst().first().value<QSet<QString>>(), QSet<QString>{"cards"});

        // New fields and tags replace the old ones in every structure.
        const auto afterEdit = await(db_->transaction([&](Store &store) {
            // Both the fields and the tags change, so the old word and the old tag must stop
            // matching while the new ones match. The trigram row is replaced: the count stays at
            // 1.
            store.indexCard(first.copyWith({.fieldsJson = R"({"front":"Gamma ray","back":""})", .tagsJson = R"(["Noun"])"}));
            return std::tuple(ids(store.searchCards("u1", "alphabet", {})), ids(store.searchCards("u1", "gamma", {})),
                              ids(store.searchCards("u1", "", {"verb"})), ids(store.searchCards("u1", "", {"noun"})),
                              count(store, "card_search_trigrams"));
        }));
        QCOMPARE(afterEdit, std::tuple(QStringList{}, QStringList{"c1"}, QStringList{}, QStringList{"c1"}, qint64(1)));
        QTRY_COMPARE(spy.size(), 1);
        spy.clear();

        // The same row again changes nothing and tells nobody.
        const auto writes = await(db_->transaction([&](Store &store) {
            const std::uint64_t before = store.cardWrites();
            // The row goes back exactly as it was read, stored search text included. The write
            // counter must not move, and no signal may follow.
            store.indexCard(*readCard(store, "u1", "c1"));
            return store.cardWrites() - before;
        }));
        QCOMPARE(writes, 0u);
        // A signal that should not come cannot be polled for, so the test gives it 20 ms to arrive
        // before it counts.
        QTest::qWait(20);
        QCOMPARE(spy.size(), 0);

        // A rebuild recomputes what the shortcut would have kept.
        const auto rebuilt = await(db_->run([&](Store &store) {
            // Plain SQL goes around indexCard and leaves a wrong text beside unchanged fields and
            // tags. Indexing the same card again might see nothing to do; the rebuild must not
            // rely on that comparison.
            store.db().exec("UPDATE cards SET search_text = 'stale'");
            store.rebuildSearchIndex();
            return std::pair(readCard(store, "u1", "c1")->searchText, ids(store.searchCards("u1", "gamma", {})));
        }));
        // The empty back still takes its line, hence the two line breaks between "gamma ray" and
        // "noun".
        QCOMPARE(rebuilt, std::pair(std::optional<QString>("gamma ray\n\nnoun"), QStringList{"c1"}));
    }

    void theFileIsWrittenAheadAndEveryCommitSynced()
    {
        // Read through the app's own connection because SQLite keeps `synchronous` for each
        // connection; a second one opened by the test would report its own value.
        const auto settings = await(db_->run([](Store &store) {
            Statement &mode = store.db().prepare("PRAGMA journal_mode");
            mode.step();
            const QString journal = mode.text(0);
            mode.reset();
            Statement &sync = store.db().prepare("PRAGMA synchronous");
            sync.step();
            const qint64 level = sync.integer(0);
            sync.reset();
            return std::pair(journal, level);
        }));
        QCOMPARE(settings, std::pair(QString("wal"), qint64(2)));  // 2 is FULL
    }

    void changesAreReportedOnceOnCommitAndNeverOnRollback()
    {
        // Waiting for a first answer makes sure the database is open, and the events are then
        // drained. A late signal from opening would otherwise be counted as the test's own.
        await(db_->schemaVersion());
        QCoreApplication::processEvents();
        QSignalSpy spy(db_.get(), &AppDatabase::tablesChanged);

        await(db_->transaction([](Store &store) {
            store.indexCard(card("u1", "c1"));
            store.indexCard(card("u1", "c2"));
        }));
        QTRY_COMPARE(spy.size(), 1);
        // card_tags is named although both cards have an empty tag list. Two cards written in one
        // transaction still make one signal.
        QCOMPARE(spy.takeFirst().first().value<QSet<QString>>(), (QSet<QString>{"cards", "card_tags"}));

        // The exception leaves the work function, undoes the transaction and comes out of await
        // with its type kept. c3 must then be missing and no signal sent.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, await(db_->transaction([](Store &store) {
            store.indexCard(card("u1", "c3"));
            throw std::runtime_error("crash in the middle");
        })));
        QTest::qWait(20);
        QCOMPARE(spy.size(), 0);
        QCOMPARE(await(db_->run([](Store &store) { return readCard(store, "u1", "c3").has_value(); })), false);
    }

    // The trigram rows of a transaction's cards are written as it commits, and stay the
    // index of exactly the cards it leaves: a card written twice, a nested part undone, a
    // card deleted and its rowid taken again, a search in between.
    void theTrigramRowsFollowTheTransactionsCards()
    {
        // The front text goes into the JSON as it is, so it must not hold quotes or backslashes.
        const auto withText = [](const QString &id, const QString &front) {
            CardRow row = card("u1", id);
            row.fieldsJson = QStringLiteral(R"({"front":"%1","back":""})").arg(front);
            return row;
        };
        const auto [inside, undone] = await(db_->transaction([&](Store &store) {
            store.upsertCards({withText("a", "alpha zebra"), withText("b", "beta")});
            // Written twice before the commit: only "yak" may be indexed in the end, and "zebra"
            // from the first version must not be found.
            store.upsertCards({withText("a", "alpha yak")});
            try {
                store.transaction([&] {
                    store.indexCard(withText("c", "gamma quokka"));
                    throw std::runtime_error("undone");
                });
            } catch (const std::runtime_error &) {
            }
            store.deleteCardRow("u1", "b");
            // Comes after b is deleted, so d can be given the rowid that b had. An index entry
            // still waiting for b would then be attached to d.
            store.indexCard(withText("d", "delta"));
            // Searching inside the open transaction must already see its writes: "yak" is found
            // once, and "quokka" not at all since its nested part was undone.
            return std::pair(qsizetype(store.searchCards("u1", "yak", {}).size()),
                             qsizetype(store.searchCards("u1", "quokka", {}).size()));
        }));
        QCOMPARE(inside, qsizetype(1));
        QCOMPARE(undone, qsizetype(0));
        const auto [indexed, cards] = await(db_->run([](Store &store) {
            const auto rows = [&](const char *sql) {
                QStringList out;
                Statement &s = store.db().prepare(sql);
                while (s.step())
                    out << QStringLiteral("%1 %2").arg(s.integer(0)).arg(s.text(1));
                s.reset();
                return out;
            };
            return std::pair(rows("SELECT rowid, search_text FROM card_search_trigrams ORDER BY rowid"),
                             rows("SELECT rowid, search_text FROM cards ORDER BY rowid"));
        }));
        // Row ids and texts are compared pair by pair, so an orphaned, missing or misplaced
        // trigram row would show. The cards left are a and d.
        QCOMPARE(indexed, cards);
        QCOMPARE(cards.size(), 2);
        QCOMPARE(await(db_->run([](Store &store) { return store.searchCards("u1", "zebra", {}).size(); })),
                 std::size_t(0));
    }

    void nestedTransactionsJoinTheOuterOne()
    {
        // An inner failure that the outer transaction catches undoes only the inner part.
        const auto survivors = await(db_->transaction([](Store &store) {
            store.indexCard(card("u1", "outer"));
            // The exception is caught within the outer function, so the outer transaction does not
            // see a failure and goes on.
            try {
                store.transaction([&] {
                    store.indexCard(card("u1", "inner"));
                    throw std::runtime_error("inner failed");
                });
            } catch (const std::runtime_error &) {
            }
            store.transaction([&] { store.indexCard(card("u1", "kept")); });
            return std::pair(readCard(store, "u1", "inner").has_value(), count(store, "cards"));
        }));
        // "outer" and "kept" remain, which makes 2; "inner" was undone alone.
        QCOMPARE(survivors, std::pair(false, qint64(2)));

        // An outer rollback takes the committed inner work with it.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, await(db_->transaction([](Store &store) {
            store.transaction([&] { store.indexCard(card("u1", "nested")); });
            throw std::runtime_error("outer failed");
        })));
        // Still the two cards from before: "nested" ended its own transaction normally, but that
        // is final only once the outer one commits.
        QCOMPARE(await(db_->run([](Store &store) { return count(store, "cards"); })), 2);
    }

    void workRunsInTheOrderIssued()
    {
        std::vector<int> order;
        auto first = db_->run([&](Store &) { order.push_back(1); });
        auto second = db_->run([&](Store &) { order.push_back(2); });
        auto third = db_->run([&](Store &) { order.push_back(3); });
        // All three are issued before any is awaited, and they are awaited in another order, third
        // first. The result 1, 2, 3 can therefore only come from the order of issue.
        await(std::move(third));
        await(std::move(first));
        await(std::move(second));
        QCOMPARE(order, (std::vector<int>{1, 2, 3}));
    }

    void rowRecords()
    {
        const CardRow a = card("u1", "c1");
        CardRow b = a;
        QVERIFY(a == b);
        QCOMPARE(qHash(a), qHash(b));
        b.ttsMediaId = QString();
        QVERIFY(a != b);  // an empty text is not null
        QVERIFY(qHash(a) != qHash(b));

        // For a field that may be null, leaving it out keeps the old value, while passing an empty
        // optional sets it to null. That is how the search text is cleared here and the last error
        // below.
        const CardRow edited = a.copyWith({.tagsJson = QStringLiteral(R"(["x"])"), .version = 7,
                                           .searchText = std::optional<QString>()});
        QCOMPARE(edited.tagsJson, QString(R"(["x"])"));
        QCOMPARE(edited.version, 7);
        QCOMPARE(edited.searchText, std::nullopt);
        QCOMPARE(edited.fieldsJson, a.fieldsJson);

        const DeckRow deck{.accountId = "u1", .id = "d1", .name = "Spanish", .version = 2};
        QCOMPARE(toString(deck), QString("DeckRow(accountId: u1, id: d1, name: Spanish, description: , color: , "
                                         "language: , translationLanguage: , version: 2, createdAt: , updatedAt: )"));
        const SyncStateRow state{.accountId = "u1", .lastError = QStringLiteral("boom")};
        // The printed form tells null from empty: lastError shows "null" and the empty cursor
        // shows nothing after its colon. Fields not given appear with their defaults, such as 1
        // for nextClientSequence.
        QCOMPARE(toString(state.copyWith({.syncing = true, .lastError = std::optional<QString>()})),
                 QString("SyncStateRow(accountId: u1, cursor: , nextClientSequence: 1, syncing: true, "
                         "lastSuccessfulSyncAt: null, lastError: null, reviewCursor: )"));
    }
};

QTEST_GUILESS_MAIN(AppDatabaseTest)
#include "test_app_database.moc"
