/*
 * Exercises the store's reads and writes against a database that is new for each test. Rows are
 * written through f->run and mostly read back in a later call, so the checks see stored data. Many
 * tests add rows of a second account, often under the same ids, to show that queries and deletes
 * keep to one account. The last test watches live queries through their updated signal, which
 * needs a running event loop.
 */
#include "db/live_query.h"

#include "store_fixture.h"

#include <QSignalSpy>
#include <QTest>

using namespace mnemara;
using test::StoreFixture;

namespace {

// updatedAt also fills createdAt, so tests that depend on newest-first order pass it explicitly.
// An empty due means the card is due at any time.
CardRow card(const QString &account, const QString &id, const QString &deck, const QString &due,
             const QString &fields = QStringLiteral(R"({"front":"x","back":"y"})"),
             const QString &tags = QStringLiteral("[]"), const QString &updatedAt = QStringLiteral("2024-01-01T00:00:00.000Z"))
{
    return CardRow{.accountId = account, .id = id, .deckId = deck, .cardType = "basic", .fieldsJson = fields,
                   .tagsJson = tags, .schedJson = "{}", .due = due, .createdAt = updatedAt, .updatedAt = updatedAt};
}

DeckRow deck(const QString &account, const QString &id, const QString &name)
{
    return DeckRow{.accountId = account, .id = id, .name = name, .createdAt = "t", .updatedAt = "t"};
}

// The entity id is derived from the operation id, "b" giving "c-b", so operations with different
// ids concern different cards. Dependencies are passed as the JSON text that is stored.
OutboxRow operation(const QString &id, std::int64_t sequence, const QString &dependencies = QStringLiteral("[]"),
                    const QString &status = QStringLiteral("pending"), const QString &account = QStringLiteral("u1"))
{
    return OutboxRow{.accountId = account, .operationId = id, .deviceId = "dev", .clientSequence = sequence,
                     .entityType = "card", .entityId = "c-" + id, .action = "upsert", .payloadJson = "{}",
                     .dependenciesJson = dependencies, .status = status, .createdAt = "t"};
}

// Keeps the order of the rows, so comparing the result checks sorting as well as membership.
QStringList ids(const std::vector<CardRow> &cards)
{
    QStringList result;
    for (const CardRow &c : cards)
        result << c.id;
    return result;
}

} // namespace

class StoreQueriesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<StoreFixture> f;

private Q_SLOTS:
    // Qt Test calls init and cleanup around every test and every data row, which is why ids such
    // as "dependant" can be inserted again without a clash.
    void init() { f = std::make_unique<StoreFixture>(); }
    void cleanup() { f.reset(); }

    void decksSortByAsciiLowerCaseName()
    {
        f->run([](Store &s) {
            // The first pair sets the element type, and the braced ones convert to it.
            for (const auto &[id, name] : {std::pair("1", "beta"), {"2", "Alpha"}, {"3", "Ärger"}, {"4", "gamma"}})
                s.upsertDeck(deck("u1", id, name));
            // Reuses id "1", which account u1 gives to "beta". The row must be stored beside it
            // and not replace it.
            s.upsertDeck(deck("u2", "1", "same id, other account"));
        });
        const auto decks = f->run([](Store &s) { return s.allDecks("u1"); });
        QStringList names;
        for (const DeckRow &d : decks)
            names << d.name;
        // Lower-casing covers ASCII letters alone, so "Ä" keeps its own code, which lies beyond
        // "z", and "Ärger" comes after "gamma". A German collation would place it next to "Alpha".
        QCOMPARE(names, (QStringList{"Alpha", "beta", "gamma", "Ärger"}));
        QCOMPARE(f->run([](Store &s) { return s.deckById("u2", "1"); })->name, QString("same id, other account"));
    }

    void dueCardsOrderFilterAndLimit()
    {
        const QString now = "2024-05-01T09:30:00.000Z";
        f->run([&](Store &s) {
            // The first two cards stand on either side of the limit: due equal to now counts, one
            // millisecond later doesn't.
            std::vector<CardRow> cards{card("u1", "later", "d1", "2024-05-01T09:30:00.001Z"),
                                       card("u1", "exactly-now", "d1", now),
                                       card("u1", "no-due", "d2", ""),
                                       card("u1", "earlier", "d2", "2024-04-01T00:00:00.000Z"),
                                       card("u2", "other-account", "d1", "")};
            // Three-digit padding makes the text order of ids and due times follow i; unpadded,
            // "10" would sort before "9".
            for (int i = 0; i < 120; ++i)
                cards.push_back(card("u1", QStringLiteral("bulk%1").arg(i, 3, 10, QChar('0')), "d3",
                                     QStringLiteral("2024-04-15T00:00:00.%1Z").arg(i, 3, 10, QChar('0'))));
            s.upsertCards(cards);
        });
        const auto due = f->run([&](Store &s) { return s.dueCards("u1", now); });
        // 123 cards are due, and the list stops at 100. The empty due sorts before any timestamp,
        // then come 1 April and the bulk cards of 15 April.
        QCOMPARE(due.size(), 100u);
        QCOMPARE(ids(due).mid(0, 3), (QStringList{"no-due", "earlier", "bulk000"}));
        // "exactly-now" is the last of the 123 due cards, beyond the cap. It is found here because
        // the deck filter applies before the limit.
        QCOMPARE(ids(f->run([&](Store &s) { return s.dueCards("u1", now, QString("d1")); })), QStringList{"exactly-now"});
        // The count has no cap: "exactly-now", "no-due", "earlier" and 120 bulk cards make 123.
        QCOMPARE(f->run([&](Store &s) { return s.dueCardCount("u1", now); }), 123);
        QCOMPARE(f->run([&](Store &s) { return s.dueCardCount("u1", now, QString("d1")); }), 1);
        QCOMPARE(f->run([&](Store &s) { return s.dueCardCount("u1", now, QString("d2")); }), 2);
        QCOMPARE(f->run([&](Store &s) { return s.dueCardCount("u2", now, QString("d2")); }), 0);
        // Counts by deck ignore the due time, so d1 has 2 cards, "later" among them. A deck
        // without cards has no entry.
        QCOMPARE(f->run([&](Store &s) { return s.cardCountsByDeck("u1"); }),
                 (QHash<QString, std::int64_t>{{"d1", 2}, {"d2", 2}, {"d3", 120}}));
        QVERIFY(f->run([](Store &s) { return s.cardCountsByDeck("nobody"); }).isEmpty());
    }

    void outboxReads()
    {
        f->run([](Store &s) {
            // Inserted out of sequence, with one row per status and one of another account, whose
            // 99 must not show up in u1's maximum.
            s.insertOutbox(operation("b", 20));
            s.insertOutbox(operation("a", 10, "[]", "retryable"));
            s.insertOutbox(operation("r", 5, "[]", "rejected"));
            s.insertOutbox(operation("x", 99, "[]", "pending", "u2"));
        });
        // An account without rows gives 0 and no error.
        QCOMPARE(f->run([](Store &s) { return s.maxClientSequence("nobody"); }), 0);
        QCOMPARE(f->run([](Store &s) { return s.maxClientSequence("u1"); }), 20);
        // Pending takes in "retryable" as well as "pending" and leaves out "rejected". Rows come
        // by client sequence, so "a" with 10 precedes "b" with 20 although "b" was inserted first.
        const auto pending = f->run([](Store &s) { return s.pendingOutbox("u1"); });
        QCOMPARE(pending.size(), 2u);
        QCOMPARE(pending[0].operationId, QString("a"));
        QCOMPARE(f->run([](Store &s) { return s.pendingOutboxCount("u1"); }), 2);
        QCOMPARE(f->run([](Store &s) { return s.rejectedOutboxCount("u1"); }), 1);
        // The set of ids includes the rejected operation too.
        QCOMPARE(f->run([](Store &s) { return s.outboxOperationIds("u1"); }), (QSet<QString>{"a", "b", "r"}));
        // A duplicate operation id is a constraint error.
        QVERIFY_THROWS_EXCEPTION(StoreError, f->run([](Store &s) { s.insertOutbox(operation("a", 1)); }));
        f->run([](Store &s) {
            // Attempts go up once per listed id, so "a", named twice, ends at 2. The status change
            // that follows leaves that number alone.
            s.markOutboxSendAttempt("u1", {"a", "b", "a"});
            s.updateOutboxStatus("u1", "a", "rejected", QString("bad"));
        });
        const auto a = f->run([](Store &s) { return s.outboxById("u1", "a"); });
        QCOMPARE(a->attempts, 2);
        QCOMPARE(a->status, QString("rejected"));
        QCOMPARE(a->lastError, QString("bad"));
    }

    void dependencyReferences_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<QString>("after");
        QTest::newRow("removed, other kept") << R"(["op1","op2"])" << "" << R"(["op2"])";
        QTest::newRow("replaced in place") << R"(["op0","op1","op2"])" << "new" << R"(["op0","new","op2"])";
        // "op10" begins with "op1", so a plain text replacement would damage it; ids have to match
        // whole.
        QTest::newRow("longer id only contains it") << R"(["op10"])" << "" << R"(["op10"])";
        // Text that isn't an array of ids comes back unchanged, character for character, even
        // where it mentions op1.
        QTest::newRow("not an array") << R"({"op1":1})" << "" << R"({"op1":1})";
        QTest::newRow("broken JSON") << R"(["op1")" << "" << R"(["op1")";
    }

    void dependencyReferences()
    {
        QFETCH(QString, before);
        QFETCH(QString, replacement);
        QFETCH(QString, after);
        f->run([&](Store &s) {
            s.insertOutbox(operation("dependant", 2, before));
            // The table column can't hold an absent value, so an empty string stands for it:
            // nullopt removes the reference, a value takes its place in the array.
            s.replaceDependencyReferences("u1", "op1", replacement.isEmpty() ? std::nullopt : std::optional(replacement));
        });
        QCOMPARE(f->run([](Store &s) { return s.outboxById("u1", "dependant"); })->dependenciesJson, after);
    }

    void deletingCardsRemovesTheirTags()
    {
        f->run([](Store &s) {
            // All three cards share t1, and they go by two routes: c3 by its own id, c1 and c2
            // with their deck. Deleting from a deck that has no cards must pass without error.
            s.upsertCards({card("u1", "c1", "d1", "", R"({"front":"a"})", R"(["t1","t2"])"),
                           card("u1", "c2", "d1", "", R"({"front":"b"})", R"(["t1"])"),
                           card("u1", "c3", "d2", "", R"({"front":"c"})", R"(["t1"])")});
            s.deleteCardRow("u1", "c3");
            s.deleteCardsByDeck("u1", "d1");
            s.deleteCardsByDeck("u1", "empty-deck");
        });
        QVERIFY(f->run([](Store &s) { return s.tagCounts("u1"); }).empty());
    }

    void clearAccountLeavesOtherAccounts()
    {
        f->run([](Store &s) {
            // Both accounts get identical ids, so a delete that matched by id without the account
            // would empty u2 as well.
            for (const QString account : {"u1", "u2"}) {
                s.upsertDeck(deck(account, "d1", "n"));
                s.upsertCard(card(account, "c1", "d1", "", R"({"front":"a"})", R"(["t"])"));
                s.insertOutbox(operation("o1", 1, "[]", "pending", account));
                s.insertReviewOp(ReviewOpRow{.accountId = account, .operationId = "r1", .status = "pending"});
                s.upsertTombstone(TombstoneRow{.accountId = account, .entityType = "card", .entityId = "x"});
                s.upsertSyncState(SyncStateRow{.accountId = account, .cursor = "c"});
            }
            s.clearAccount("u1");
        });
        const auto counts = [&](const QString &account) {
            return f->run([account](Store &s) {
                // Order of the figures: decks, cards, tags, pending operations, pending reviews,
                // sync state. The casts are needed because a braced list refuses the narrowing
                // from an unsigned size.
                return QList<std::int64_t>{std::int64_t(s.allDecks(account).size()),
                                           std::int64_t(s.cardsByDeck(account, "d1").size()),
                                           std::int64_t(s.tagCounts(account).size()),
                                           s.pendingOutboxCount(account), s.pendingReviewOpCount(account),
                                           s.syncState(account) ? 1 : 0};
            });
        };
        QCOMPARE(counts("u1"), (QList<std::int64_t>{0, 0, 0, 0, 0, 0}));
        QCOMPARE(counts("u2"), (QList<std::int64_t>{1, 1, 1, 1, 1, 1}));
    }

    void reviewLogAndSyncState()
    {
        f->run([](Store &s) {
            // Inserted out of order, so the check that "early" comes first proves sorting by
            // reviewedAt. "done" has the earliest time but is accepted and must not appear.
            s.insertReviewOp(ReviewOpRow{.accountId = "u1", .operationId = "late", .reviewedAt = "2", .status = "retryable"});
            s.insertReviewOp(ReviewOpRow{.accountId = "u1", .operationId = "early", .reviewedAt = "1", .status = "pending"});
            s.insertReviewOp(ReviewOpRow{.accountId = "u1", .operationId = "done", .reviewedAt = "0", .status = "accepted"});
            s.updateReviewOpStatus("u1", "late", "retryable", 4);
        });
        const auto open = f->run([](Store &s) { return s.pendingReviewOps("u1"); });
        QCOMPARE(open.size(), 2u);
        QCOMPARE(open[0].operationId, QString("early"));
        QCOMPARE(open[1].attempts, 4);
        // Sets the flag and the optional error as well, so the comparison below covers those
        // fields.
        const SyncStateRow state{.accountId = "u1", .cursor = "abc", .syncing = true, .lastError = QString("e")};
        f->run([&](Store &s) { s.upsertSyncState(state); });
        const auto stored = f->run([](Store &s) { return s.syncState("u1"); });
        // Tests for a stored row before dereferencing it, and the message does the same.
        QVERIFY2(stored && *stored == state, qPrintable(stored ? toString(*stored) : QString("none")));
    }

    void searchMatchesLiterallyAndCaseInsensitively()
    {
        f->run([](Store &s) {
            // The dates set the expected order. The u2 card is the newest of all and contains "50%
            // off", so it would lead the first result if the account were ignored.
            s.upsertCards({card("u1", "percent", "d", "", R"({"front":"50% off"})", "[]", "2024-01-03"),
                           card("u1", "fifty", "d", "", R"({"front":"50 cents"})", "[]", "2024-01-02"),
                           card("u1", "underscore", "d", "", R"({"front":"snake_case"})", "[]", "2024-01-01"),
                           card("u1", "snake", "d", "", R"({"front":"snakeXcase"})", "[]", "2024-01-01"),
                           card("u1", "cyrillic", "d", "", R"({"front":"Привет, МИР"})", R"(["Verb","noun"])", "2024-01-04"),
                           card("u1", "both-tags", "d", "", R"({"front":"x"})", R"(["verb","NOUN"])", "2024-01-05"),
                           card("u1", "number", "d", "", R"({"front":12345})", R"(["verb"])", "2024-01-06"),
                           card("u2", "other", "d", "", R"({"front":"50% off"})", "[]", "2024-01-09")});
        });
        const auto search = [&](const QString &query, const QStringList &tags = {}) {
            return ids(f->run([=](Store &s) { return s.searchCards("u1", query, tags); }));
        };
        // With an unescaped %, "50 cents" would match too. In the next check a wildcard underscore
        // would let "e_c" match the "eXc" of "snakeXcase".
        QCOMPARE(search("50%"), QStringList{"percent"});
        QCOMPARE(search("e_c"), QStringList{"underscore"});
        QCOMPARE(search("мир"), QStringList{"cyrillic"});
        QCOMPARE(search("ПРИВЕТ"), QStringList{"cyrillic"});
        // The number 12345 is searched as its digits, so a part from the middle finds it.
        QCOMPARE(search("234"), QStringList{"number"});
        // The three entries fold into two tags, and a card must carry both. "number" has just
        // "verb" and drops out; "both-tags" is a day newer than "cyrillic".
        QCOMPARE(search("", {"verb", " NOUN ", "noun"}), (QStringList{"both-tags", "cyrillic"}));
        QCOMPARE(search("", {"verb"}), (QStringList{"number", "both-tags", "cyrillic"}));
        // Text and tags must both match: "snakeXcase" contains an x as well, but has no tags.
        QCOMPARE(search("x", {"noun"}), QStringList{"both-tags"});

        const auto tags = f->run([](Store &s) { return s.tagCounts("u1"); });
        // Spellings are counted together: noun on 2 cards, verb on 3. The form shown is not simply
        // the first written, as "noun" precedes "NOUN" in the rows above; in both results it is
        // the one that sorts first by character code.
        QVERIFY(tags == (std::vector<TagCount>{{"NOUN", "noun", 2}, {"Verb", "verb", 3}}));
    }

    void searchIsCappedAt200NewestFirst()
    {
        f->run([](Store &s) {
            std::vector<CardRow> cards;
            for (int i = 0; i < 250; ++i)
                cards.push_back(card("u1", QString::number(i), "d", "", R"({"front":"same"})", "[]",
                                     QStringLiteral("2024-01-01T00:00:00.%1Z").arg(i, 3, 10, QChar('0'))));
            s.upsertCards(cards);
        });
        const auto found = f->run([](Store &s) { return s.searchCards("u1", "same", {}); });
        // Of cards 0 to 249 the newest 200 remain, from 249 down to 249 - 199 = 50.
        QCOMPARE(found.size(), 200u);
        QCOMPARE(found.front().id, QString("249"));
        QCOMPARE(found.back().id, QString("50"));
    }

    void liveQueriesFollowCommittedWrites()
    {
        auto decks = watchDecks(*f->database, "u1");
        // The spy is attached after the query is created, so the first result has to arrive later
        // through the event loop to be counted.
        QSignalSpy updates(decks.get(), &LiveQueryBase::updated);
        // The first update delivers the initial result, an empty list, before anything has been
        // written.
        QTRY_COMPARE(updates.size(), 1);
        QCOMPARE(decks->value()->size(), 0u);

        // (Awaiting a write runs the event loop, so the update may arrive during it.)
        f->run([](Store &s) { s.upsertDeck(deck("u1", "d1", "First")); });
        QTRY_COMPARE(updates.size(), 2);
        QCOMPARE(decks->value()->size(), 1u);

        // A rolled-back transaction reports nothing; a write to another table neither.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, test::await(f->database->transaction([](Store &s) {
            s.upsertDeck(deck("u1", "d2", "Second"));
            // Thrown after the upsert, so a write to the watched table has already happened and
            // has to be undone without a signal.
            throw std::runtime_error("rolled back");
        })));
        f->run([](Store &s) { s.insertOutbox(operation("o", 1)); });
        // wait returns false when 200 ms pass without a signal. The size check after it also
        // catches an update that came in earlier, while the writes were being awaited.
        QVERIFY(!updates.wait(200));
        QCOMPARE(updates.size(), 2);

        // Cards of one deck, newest first.
        auto cards = watchCardsByDeck(*f->database, "u1", "d1");
        QSignalSpy cardUpdates(cards.get(), &LiveQueryBase::updated);
        QTRY_COMPARE(cardUpdates.size(), 1);
        f->run([](Store &s) {
            // "elsewhere" is the newest card but lies in another deck, so it must be missing from
            // the result.
            s.upsertCards({card("u1", "old", "d1", "", "{}", "[]", "1"), card("u1", "new", "d1", "", "{}", "[]", "2"),
                           card("u1", "elsewhere", "d9", "", "{}", "[]", "3")});
        });
        QTRY_COMPARE(cardUpdates.size(), 2);
        QCOMPARE(ids(*cards->value()), (QStringList{"new", "old"}));

        // Once released, it no longer runs.
        QPointer<LiveQueryBase> watcher = cards.get();
        cards.reset();
        // Destruction must be immediate; a deferred delete would leave the pointer set here.
        QVERIFY(!watcher);
        // Writes to the deck once watched, to show that a commit no longer reaches the destroyed
        // query.
        f->run([](Store &s) { s.upsertCard(card("u1", "more", "d1", "")); });
    }
};

QTEST_GUILESS_MAIN(StoreQueriesTest)
#include "test_store_queries.moc"
