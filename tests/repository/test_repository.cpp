/*
 * Drives a Repository against a store fixture and checks both the rows it leaves in the store and
 * the operations it queues in the outbox for the server. Tests act through the repository, whose
 * coroutines are finished with await, and prepare or inspect data through run, which hands a
 * function the Store itself. The clock, the id source and the profile are shared with the
 * repository, so a test can steer times, ids and scheduling from outside. A test that needs a
 * record the server already knows calls settle between creating and editing it, because an edit
 * otherwise merges into the creation still waiting in the outbox.
 */
#include "repository/repository.h"
#include "domain/timestamps.h"

#include "memory_platform.h"
#include "store_fixture.h"

#include <QTest>

#include <mutex>

using namespace mnemara;
using test::await;

namespace {

const QString account = QStringLiteral("u1");

// Sets the entries in the order given. The order matters because the tests compare encoded fields
// as text, and new keys show up there in the order they were set.
CardFields fieldsOf(std::initializer_list<std::pair<QString, QString>> entries)
{
    CardFields fields;
    for (const auto &[k, v] : entries)
        fields.set(k, v);
    return fields;
}

} // namespace

class RepositoryTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::StoreFixture> f;
    // Held jointly with the repository, so advancing it here moves the time the repository stamps
    // on its rows. It starts at 2024-05-01T09:30:00.000Z.
    std::shared_ptr<test::ManualClock> clock;
    // Ids placed in its scripted list are handed out in order, which lets a test force an id
    // collision.
    std::shared_ptr<test::CountingUuidSource> uuids;
    // The repository gets this through a callback that copies the field when called, so a test can
    // change it without building a new repository.
    SchedulerProfile profile;
    std::unique_ptr<Repository> repo;

    // Gives back what work returns. The plain auto return type drops references, so a test holds
    // its own copy of a result.
    template <typename Work>
    auto run(Work work)
    {
        return f->run(std::move(work));
    }

    std::vector<OutboxRow> outbox()
    {
        // Pending and rejected operations come from separate queries. Sorting the merged rows by
        // client sequence makes index 0 the oldest operation whatever its status; rows with equal
        // sequences have no set order.
        return run([](Store &s) {
            auto rows = s.pendingOutbox(account);
            const auto rejected = s.rejectedOutbox(account);
            rows.insert(rows.end(), rejected.begin(), rejected.end());
            std::sort(rows.begin(), rows.end(),
                      [](const OutboxRow &a, const OutboxRow &b) { return a.clientSequence < b.clientSequence; });
            return rows;
        });
    }

    // Dereferences without checking, so the card must exist. Tests that expect a missing card ask
    // cardById themselves.
    CardRow storedCard(const QString &id) { return *run([id](Store &s) { return s.cardById(account, id); }); }

    // Passing no existing card makes saveCard create one. The back is "b" in each of these cards,
    // which is why that value turns up in the expected payloads.
    QString newCard(const QString &deckId, const QString &front, const QStringList &tags = {})
    {
        return await(repo->saveCard(account, deckId, std::nullopt, fieldsOf({{"front", front}, {"back", "b"}}), tags,
                                    "basic"));
    }

    // Marks the entity as known to the server: its operations leave the outbox, it gets a version.
    void settle(std::int64_t version = 1)
    {
        run([version](Store &s) {
            // Only pending operations are settled; a rejected one stays in the outbox.
            for (const OutboxRow &row : s.pendingOutbox(account)) {
                s.deleteOutbox(account, row.operationId);
                if (row.entityType == "card") {
                    // The entity may have been deleted since its operation was queued; then there
                    // is no row to give a version.
                    if (auto card = s.cardById(account, row.entityId))
                        s.upsertCard(card->copyWith({.version = version}));
                } else if (auto deck = s.deckById(account, row.entityId)) {
                    // Any type other than "card" is looked up as a deck. copyWith changes the
                    // version alone and keeps the rest of the row.
                    s.upsertDeck(deck->copyWith({.version = version}));
                }
            }
        });
    }

private Q_SLOTS:
    // Qt Test runs this before each test function and again for each data row, so no stored row or
    // queued operation carries over.
    void init()
    {
        f = std::make_unique<test::StoreFixture>();
        clock = std::make_shared<test::ManualClock>();
        uuids = std::make_shared<test::CountingUuidSource>();
        // One test object serves the whole run, so a profile changed by an earlier test has to be
        // put back to its defaults.
        profile = {};
        repo = std::make_unique<Repository>(
            f->database, []() -> QCoro::Task<QString> { co_return QStringLiteral("device-1"); }, clock,
            [this] { return profile; }, uuids);
    }

    void cleanup()
    {
        // The repository was built on the fixture's database, so it goes first.
        repo.reset();
        f.reset();
    }

    void createDeckWritesTheDeckAndItsOperation()
    {
        const QString id = await(repo->createDeck(account, "  Spanish ", " words ", " ES-mx ", ""));
        const DeckRow deck = *run([id](Store &s) { return s.deckById(account, id); });
        QCOMPARE(deck.name, QString("Spanish"));
        QCOMPARE(deck.description, QString("words"));
        // The language tag is brought to its usual case: " ES-mx " loses its spaces, then the
        // language part becomes lower case and the region upper case.
        QCOMPARE(deck.language, QString("es-MX"));
        QCOMPARE(deck.createdAt, QString("2024-05-01T09:30:00.000Z"));
        const auto ops = outbox();
        QCOMPARE(ops.size(), 1u);
        QCOMPARE(ops[0].entityId, id);
        QCOMPARE(ops[0].deviceId, QString("device-1"));
        // With an empty outbox the sequence is the clock's time in milliseconds.
        // sequencesNeverGoBack covers the case where a higher one is already stored.
        QCOMPARE(ops[0].clientSequence, clock->nowUtc().toMSecsSinceEpoch());
        // The payload carries the cleaned values, not the raw input. An empty color is sent as an
        // empty string, while an empty translation language adds no key.
        QCOMPARE(*ops[0].payloadJson, QString(R"({"name":"Spanish","description":"words","color":"","language":"es-MX"})"));
    }

    void deckValidation_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("translation");
        // The code expected from the exception; an empty one means the deck must be accepted.
        QTest::addColumn<QString>("code");
        // This letter takes two bytes in UTF-8, so the accepted name is 400 bytes long: the limit
        // of 200 does not count bytes.
        QTest::newRow("200 code points") << QString(200, u'я') << "" << "" << "";
        QTest::newRow("201 code points") << QString(201, u'я') << "" << "" << "nameTooLong";
        QTest::newRow("blank") << "   " << "" << "" << "name";
        QTest::newRow("language") << "x" << "english" << "" << "language";
        QTest::newRow("translation") << "x" << "en" << "e" << "translationLanguage";
    }

    void deckValidation()
    {
        QFETCH(QString, name);
        QFETCH(QString, language);
        QFETCH(QString, translation);
        QFETCH(QString, code);
        try {
            await(repo->createDeck(account, name, "", language, translation));
            // Reached only when nothing was thrown, so it fails for a row that expects a code.
            QCOMPARE(QString(), code);
        } catch (const DeckValidationException &e) {
            QCOMPARE(e.code(), code);
            // Validation comes before the first write, so a refused deck queues nothing.
            QVERIFY(outbox().empty());
        }
    }

    // While the creation has not been sent, later edits replace its payload instead of queueing
    // more operations. The operation keeps its id and its place in the sequence.
    void editingTwiceBeforeSyncCoalesces()
    {
        const QString id = newCard("d1", "one");
        const auto first = outbox();
        clock->advanceSeconds(5);
        // Only the front is given. The back is taken from the stored card, so the last payload
        // still has "b".
        await(repo->saveCard(account, "d1", storedCard(id), fieldsOf({{"front", "two"}}), {}, "basic"));
        clock->advanceSeconds(5);
        await(repo->saveCard(account, "d1", storedCard(id), fieldsOf({{"front", " three "}}), {}, "basic"));
        const auto ops = outbox();
        QCOMPARE(ops.size(), 1u);
        // The same id and sequence show that the first operation was rewritten, not deleted and
        // queued anew.
        QCOMPARE(ops[0].operationId, first[0].operationId);
        QCOMPARE(ops[0].clientSequence, first[0].clientSequence);
        QCOMPARE(ops[0].basePayloadJson, std::nullopt);  // a creation is made on nothing
        QCOMPARE(*ops[0].payloadJson,
                 QString(R"({"deck_id":"d1","card_type":"basic","fields":{"front":"three","back":"b"},"tags":[]})"));
    }

    // The counterpart of the coalescing test: once sending was attempted, the server may already
    // hold the operation under its id, so its content is left alone and the edit gets an operation
    // of its own.
    void editingAfterAnAttemptAddsASecondUpsert()
    {
        const QString id = newCard("d1", "one");
        run([id](Store &s) {
            s.markOutboxSendAttempt(account, {s.outboxOpsForEntity(account, "card", id)[0].operationId});
            // Version 3 differs from a new card's 0, so the base version checked below can only
            // come from the stored row.
            s.upsertCard(s.cardById(account, id)->copyWith({.version = 3}));
        });
        await(repo->saveCard(account, "d1", storedCard(id), fieldsOf({{"front", "two"}}), {}, "basic"));
        const auto ops = outbox();
        QCOMPARE(ops.size(), 2u);
        QCOMPARE(ops[1].baseVersion, 3);
        // The content the edit was made on: it tells a lost edit from a moved version.
        QCOMPARE(*ops[1].basePayloadJson,
                 QString(R"({"deck_id":"d1","card_type":"basic","fields":{"front":"one","back":"b"},"tags":[]})"));
        // The edit must reach the server after the operation it builds on.
        QVERIFY(ops[1].clientSequence > ops[0].clientSequence);
    }

    // A kept conflict ends with the person's choice on the version that was read, or with
    // its entity deleted here; a conflict kept again since is left for a new choice.
    void conflictsEndByChoiceOrWithTheirEntity()
    {
        const QString deckId = await(repo->createDeck(account, "Food", "", "", ""));
        const QString cardId = newCard(deckId, "one");
        // Empties the outbox and puts the card at version 2, so what is queued later comes from
        // the choice alone.
        settle(2);
        // The time is the only part that differs between kept conflicts, and it is what a choice
        // is matched against.
        const auto keep = [&](const QString &at) {
            run([&](Store &s) {
                s.upsertConflict(ConflictRow{account, "card", cardId, "edited", "{}", "{}", at});
            });
        };
        CardRow mine = storedCard(cardId);
        mine.fieldsJson = R"({"front":"one","back":"mine"})";
        keep("t1");

        // The choice was made on "t0" but the stored conflict is from "t1". It is passed over
        // without an error: nothing is queued and the conflict stays.
        await(repo->settleConflict(account, KeptEdit{"card", cardId, "t0", std::nullopt, mine, {}}, true));
        QVERIFY(outbox().empty());
        QVERIFY(run([&](Store &s) { return s.conflictById(account, "card", cardId); }));

        // Now the times match, so the chosen card is stored, one operation is queued on version 2
        // and the conflict is removed.
        await(repo->settleConflict(account, KeptEdit{"card", cardId, "t1", std::nullopt, mine, {}}, true));
        QCOMPARE(storedCard(cardId).fieldsJson, mine.fieldsJson);
        const auto ops = outbox();
        QCOMPARE(ops.size(), 1u);
        QCOMPARE(ops[0].baseVersion, 2);
        QVERIFY(!run([&](Store &s) { return s.conflictById(account, "card", cardId); }));

        // Keeps a new conflict for the same card, this time to be ended by deleting the card.
        keep("t2");
        await(repo->deleteCard(account, storedCard(cardId)));
        QVERIFY(!run([&](Store &s) { return s.conflictById(account, "card", cardId); }));
    }

    void savingKeepsFieldsTrimsAndDeduplicatesTags()
    {
        // The blank translation is dropped from the fields. The tags " a", " ", "b", " a" are
        // trimmed to "a", "", "b", "a"; the blank one and the repeat go, which leaves "a" and "b"
        // in their first order.
        const QString id = await(repo->saveCard(account, "d1", std::nullopt,
                                                fieldsOf({{"word", "w"}, {"sentence", "s"}, {"translation", "  "}}),
                                                {" a", " ", "b", " a"}, "sentence"));
        CardRow card = storedCard(id);
        QCOMPARE(card.tagsJson, QString(R"(["a","b"])"));
        QCOMPARE(card.fieldsJson, QString(R"({"word":"w","sentence":"s"})"));
        QCOMPARE(card.schedJson, QString(R"({"algorithm":"sm2","interval":0.0,"ease":2.5,"reps":0,"lapses":0})"));
        // A new card is due at the moment it is created, so it can be studied at once.
        QCOMPARE(card.due, QString("2024-05-01T09:30:00.000Z"));
        QVERIFY(card.searchText.has_value());
        // Changing the type keeps the keys the caller did not give.
        await(repo->saveCard(account, "d2", card, fieldsOf({{"front", "f"}, {"back", "k"}}), {}, "basic"));
        card = storedCard(id);
        QCOMPARE(card.fieldsJson, QString(R"({"word":"w","sentence":"s","front":"f","back":"k"})"));
        QCOMPARE(card.deckId, QString("d2"));

        // A basic card needs a back. An edit may leave it out because the stored card supplies it,
        // but a creation has nothing to fall back on.
        QVERIFY_THROWS_EXCEPTION(CardValidationException,
                                 await(repo->saveCard(account, "d1", std::nullopt, fieldsOf({{"front", "x"}}), {}, "basic")));
    }

    // The server has not heard of the card, so deleting it also withdraws the queued creation, and
    // no delete is queued.
    void deletingANeverSyncedCardLeavesNoOperation()
    {
        const QString id = newCard("d1", "one");
        await(repo->deleteCard(account, storedCard(id)));
        QVERIFY(outbox().empty());
        QVERIFY(!run([id](Store &s) { return s.cardById(account, id); }));
    }

    void deletingARejectedEntityStillDeletesOnTheServer()
    {
        const QString id = newCard("d1", "one");
        // Makes the card known to the server at version 2; without this the delete would leave no
        // operation, as in the test above.
        settle(2);
        await(repo->saveCard(account, "d1", storedCard(id), fieldsOf({{"front", "two"}}), {}, "basic"));
        run([](Store &s) { s.updateOutboxStatus(account, s.pendingOutbox(account)[0].operationId, "rejected", {}); });
        await(repo->deleteCard(account, storedCard(id)));
        const auto ops = outbox();
        // The outbox helper includes rejected rows, so a single row means that the delete took the
        // place of the rejected edit.
        QCOMPARE(ops.size(), 1u);
        QCOMPARE(ops[0].action, QString("delete"));
        QCOMPARE(ops[0].baseVersion, 2);
        QVERIFY(!ops[0].payloadJson);
    }

    void deletingADeckDependsOnItsCardDeletes()
    {
        const QString deckId = await(repo->createDeck(account, "Deck", "", "", ""));
        for (const char *front : {"a", "b", "c"})
            newCard(deckId, front);
        // Takes the four creations out of the outbox. Cards the server does not know would be
        // deleted without an operation, and the deck would have nothing to depend on.
        settle();
        const DeckRow deck = *run([deckId](Store &s) { return s.deckById(account, deckId); });
        await(repo->deleteDeck(account, deck));
        const auto ops = outbox();
        // Three card deletes and one deck delete, with the deck's last in the sequence.
        QCOMPARE(ops.size(), 4u);
        QStringList cardDeletes;
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(ops[i].entityType, QString("card"));
            QCOMPARE(ops[i].action, QString("delete"));
            cardDeletes << ops[i].operationId;
        }
        QCOMPARE(ops[3].entityType, QString("deck"));
        // The deck's delete names the card deletes by operation id, in their sequence order, so
        // that it can wait for them.
        QCOMPARE(ops[3].dependenciesJson, QString("[\"" + cardDeletes.join("\",\"") + "\"]"));
        QVERIFY(run([deckId](Store &s) { return s.cardsByDeck(account, deckId); }).empty());
    }

    void recordingAReviewSchedulesAndLogsIt()
    {
        const QString id = newCard("d1", "one");
        // Separates the review from the creation: the next due time is 09:31, a day after the
        // review, not 09:30, a day after the creation.
        clock->advanceSeconds(60);
        const QString dueBefore = storedCard(id).due;
        const auto recorded = await(repo->recordReview(account, storedCard(id), 3));
        QCOMPARE(recorded->earlierDue, dueBefore);
        const QString op = recorded->operationId;
        const CardRow card = storedCard(id);
        QCOMPARE(card.due, QString("2024-05-02T09:31:00.000Z"));
        // A review changes the schedule but not the version, which stays at the 0 of a card the
        // server has not confirmed.
        QCOMPARE(card.version, 0);
        const auto reviews = run([](Store &s) { return s.pendingReviewOps(account); });
        // Reviews wait in a queue of their own, apart from the outbox.
        QCOMPARE(reviews.size(), 1u);
        QCOMPARE(reviews[0].operationId, op);
        QCOMPARE(reviews[0].rating, 3);
        QCOMPARE(reviews[0].beforeJson, QString(R"({"algorithm":"sm2","interval":0.0,"ease":2.5,"reps":0,"lapses":0})"));
        QCOMPARE(reviews[0].afterJson, card.schedJson);
        QCOMPARE(outbox().size(), 1u);  // only the card's creation

        // The repository picks up the new algorithm here, although the card was last scheduled
        // under the default profile.
        profile.algorithm = "fsrs";
        const auto previews = repo->previewIntervals(card);
        QCOMPARE(previews[3], 16.0);
    }

    // A screen's copy of a record may be older than what is stored: the server's audio job,
    // a sync or another page changed it meanwhile. Only the change is applied.
    void staleCopiesNeverOverwriteTheStoredRecord()
    {
        const QString deckId = await(repo->createDeck(account, "Food", "", "", ""));
        const QString id = newCard(deckId, "one");
        settle(3);
        // These copies stay at version 3 while the stored rows move on; the calls below are handed
        // them as a screen would hand over what it had loaded.
        const CardRow old = storedCard(id);
        const DeckRow oldDeck = *run([deckId](Store &s) { return s.deckById(account, deckId); });
        // The server generated audio (version 4) and the deck was renamed elsewhere (version 5).
        CardRow withAudio = old;
        withAudio.version = 4;
        withAudio.ttsMediaId = QStringLiteral("m1");
        run([&](Store &s) {
            s.upsertCard(withAudio);
            s.upsertDeck(oldDeck.copyWith({.description = "theirs", .version = 5}));
        });

        QVERIFY(await(repo->recordReview(account, old, 4)));
        CardRow card = storedCard(id);
        QCOMPARE(card.ttsMediaId, std::optional<QString>("m1"));
        QCOMPARE(card.version, 4);
        // The review is based on the stored version 4, not on the 3 of the copy passed in.
        QCOMPARE(run([](Store &s) { return s.pendingReviewOps(account); })[0].baseCardVersion, 4);

        // Only the back is given, so the front, the audio id and the schedule must come from the
        // stored row.
        await(repo->saveCard(account, deckId, old, fieldsOf({{"back", "two"}}), {}, "basic"));
        card = storedCard(id);
        QCOMPARE(card.ttsMediaId, std::optional<QString>("m1"));
        QVERIFY(card.schedJson.contains("\"reps\":1"));  // the review stays
        QCOMPARE(decodeFields(card.fieldsJson).get("front"), std::optional<QString>("one"));
        QCOMPARE(decodeFields(card.fieldsJson).get("back"), std::optional<QString>("two"));
        QCOMPARE(outbox().back().baseVersion, 4);

        await(repo->updateDeck(account, oldDeck, "Food", "mine", "", "", ""));
        // The deck follows the same rule: the copy says version 3, the operation says 5.
        QCOMPARE(outbox().back().baseVersion, 5);
    }

    void editsOfVanishedRecords()
    {
        const QString deckId = await(repo->createDeck(account, "Food", "", "", ""));
        const QString id = newCard(deckId, "one");
        settle(1);
        const CardRow card = storedCard(id);
        const DeckRow deck = *run([deckId](Store &s) { return s.deckById(account, deckId); });
        // Deletes the rows straight in the store, so no delete operations are queued and the
        // outbox must still be empty at the end.
        run([&](Store &s) {
            s.deleteCardRow(account, id);
            s.deleteDeckRow(account, deckId);
        });
        // A rating is skipped; an edit fails clearly; nothing comes back to life.
        QVERIFY(!await(repo->recordReview(account, card, 3)));
        QVERIFY(run([](Store &s) { return s.pendingReviewOps(account); }).empty());
        QVERIFY_THROWS_EXCEPTION(RecordGone, await(repo->saveCard(account, deckId, card, fieldsOf({{"back", "x"}}), {},
                                                                  "basic")));
        QVERIFY_THROWS_EXCEPTION(RecordGone, await(repo->updateDeck(account, deck, "New", "", "", "", "")));
        QVERIFY(!run([id](Store &s) { return s.cardById(account, id); }));
        QVERIFY(!run([deckId](Store &s) { return s.deckById(account, deckId); }));
        QVERIFY(outbox().empty());
    }

    void dueCountIsCapped()
    {
        run([](Store &s) {
            std::vector<CardRow> cards;
            // The 250 cards fall due in April, before the clock's 1 May, so each counts as due.
            // The remainder by 60, padded to two digits, keeps the seconds valid: card 65 gets
            // "05".
            for (int i = 0; i < 250; ++i)
                cards.push_back(CardRow{.accountId = account, .id = QString::number(i), .deckId = "d", .cardType = "basic",
                                        .fieldsJson = "{}", .schedJson = "{}",
                                        .due = QStringLiteral("2024-04-01T00:00:%1.000Z").arg(i % 60, 2, 10, QChar('0')),
                                        .createdAt = "t", .updatedAt = "t"});
            s.upsertCards(cards);
        });
        // Both the count and the list stop at 100 of the 250 due cards.
        QCOMPARE(await(repo->dueCount(account)), 100);
        QCOMPARE(await(repo->due(account)).size(), 100u);
    }

    void searchWithNothingToSearchForAsksNothing()
    {
        newCard("d1", "hello", {"greeting"});
        // Text and tags are trimmed first. When nothing is left of either, the result is empty
        // rather than the whole collection.
        QVERIFY(await(repo->search(account, "   ", {" ", ""})).empty());
        // A tag is enough to search by, even with empty text, and its surrounding spaces do not
        // matter.
        QCOMPARE(await(repo->search(account, "", {" greeting "})).size(), 1u);
        QCOMPARE(await(repo->tags(account)).size(), 1u);
    }

    void sequencesNeverGoBack()
    {
        // A million milliseconds, or 16 minutes 40 seconds, ahead of the clock, as if the clock
        // had since been set back.
        const std::int64_t future = clock->nowUtc().toMSecsSinceEpoch() + 1'000'000;
        run([future](Store &s) {
            s.insertOutbox(OutboxRow{.accountId = account, .operationId = "restored", .clientSequence = future,
                                     .status = "rejected", .createdAt = "t"});
        });
        newCard("d1", "a");
        newCard("d1", "b");
        const auto ops = outbox();
        // Index 0 is the restored row. The clock's own value would sort before it, so the new
        // operations count on from the highest stored sequence, even though that row is rejected.
        QCOMPARE(ops[1].clientSequence, future + 1);
        QCOMPARE(ops[2].clientSequence, future + 2);
    }

    void aFailingStatementLeavesNeitherChangeNorOperation()
    {
        newCard("d1", "first");
        // The next card's operation reuses an existing operation id: its insert fails
        // after the card itself was written.
        uuids->scripted = {QStringLiteral("fresh-card"), outbox()[0].operationId};
        QVERIFY_THROWS_EXCEPTION(StoreError, await(repo->saveCard(account, "d1", std::nullopt,
                                                                  fieldsOf({{"front", "x"}, {"back", "y"}}), {}, "basic")));
        // The card and its operation share one transaction, so the failed insert takes the card
        // back out.
        QVERIFY(!run([](Store &s) { return s.cardById(account, "fresh-card"); }));
        QCOMPARE(outbox().size(), 1u);
    }

    // A large import tells what it has stored after each thousand cards (on the worker; the
    // page reads it from there), and its operations keep their order: the deck's first.
    void aLargeImportTellsHowFarItIs()
    {
        ImportBundle bundle{.deck = {.name = "Many", .language = "es"}};
        for (int i = 0; i < 2'500; ++i)
            bundle.cards.push_back(ImportCardSpec{"basic", fieldsOf({{"front", QString("word %1").arg(i)}, {"back", "b"}}), {}});
        // The callback runs on the worker thread while the test thread waits. The list is read
        // without the lock only after the import has ended.
        std::mutex mutex;
        std::vector<std::pair<int, int>> heard;
        const ImportOutcome outcome = await(repo->applyImport(account, bundle, [&](int stored, int total) {
            std::lock_guard lock(mutex);
            heard.emplace_back(stored, total);
        }));
        QCOMPARE(outcome.createdCount, 2'500);
        // Two full steps of a thousand, then one last report for the remaining 500.
        QCOMPARE(heard, (std::vector<std::pair<int, int>>{{1'000, 2'500}, {2'000, 2'500}, {2'500, 2'500}}));
        // The 2'500 cards and their deck. The count is asked for directly because the outbox
        // helper sees only the first page of so many operations.
        QCOMPARE(run([](Store &s) { return s.pendingOutboxCount(account); }), 2'501);
        QCOMPARE(outbox().front().entityType, QString("deck"));  // the first page, oldest first
    }

    void importingTwiceCreatesNothingTheSecondTime()
    {
        ImportBundle bundle{.deck = {.name = "Food ", .language = "es"}};
        // The second card repeats the first: fronts are compared without outer spaces or case, and
        // the differing backs do not count. That leaves two cards to create and one duplicate.
        bundle.cards = {ImportCardSpec{"basic", fieldsOf({{"front", "Hola"}, {"back", "hi"}}), {"a"}},
                        ImportCardSpec{"basic", fieldsOf({{"front", " hola "}, {"back", "dup"}}), {}},
                        ImportCardSpec{"cloze", fieldsOf({{"text", "a {{c1::b}}"}}), {}}};
        // An issue found while reading the file does not stop the import; it is only counted in
        // the outcome.
        bundle.issues = {ImportIssue{"blankField", 4, QString("back")}};

        // Planning creates no deck, which is why the import that follows still reports one as
        // created.
        const ImportPlan plan = await(repo->planImport(account, bundle));
        QVERIFY(!plan.existingDeck);
        QCOMPARE(plan.toCreate.size(), 2);
        QCOMPARE(plan.duplicateCount, 1);

        const ImportOutcome first = await(repo->applyImport(account, bundle));
        QVERIFY(first.deckCreated);
        QCOMPARE(first.createdCount, 2);
        QCOMPARE(first.duplicateCount, 1);
        QCOMPARE(first.issueCount, 1);
        const auto ops = outbox();
        QCOMPARE(ops.size(), 3u);
        // The deck's operation comes before those of its cards, so the server knows the deck
        // first.
        QCOMPARE(ops[0].entityType, QString("deck"));

        const ImportOutcome second = await(repo->applyImport(account, bundle));
        QVERIFY(!second.deckCreated);
        QCOMPARE(second.deckId, first.deckId);
        QCOMPARE(second.createdCount, 0);
        // The two stored cards and the repeat inside the bundle all count as duplicates now.
        QCOMPARE(second.duplicateCount, 3);
        QCOMPARE(outbox().size(), 3u);
    }

    // The analysis keeps the deck's duplicate keys between typing pauses; any card written
    // meanwhile (here, through the editor, or by a sync straight into the store) counts.
    void theImportAnalysisSeesCardsWrittenSinceTheLast()
    {
        const QString deckId = await(repo->createDeck(account, "Food", "", "es", ""));
        ImportBundle bundle{.deck = {.name = "food"}};
        bundle.cards = {ImportCardSpec{"basic", fieldsOf({{"front", "hola"}, {"back", "hi"}}), {}},
                        ImportCardSpec{"basic", fieldsOf({{"front", "adiós"}, {"back", "bye"}}), {}}};
        // Plans anew at each call, so each comparison below shows what the analysis makes of the
        // store at that moment.
        const auto duplicates = [&] { return await(repo->planImport(account, bundle)).duplicateCount; };
        QCOMPARE(duplicates(), 0);
        // The store has not changed, so keys kept from the first call must give the same answer.
        QCOMPARE(duplicates(), 0);
        const QString hola = await(repo->saveCard(account, deckId, std::nullopt,
                                                  fieldsOf({{"front", "Hola"}, {"back", "x"}}), {}, "basic"));
        QCOMPARE(duplicates(), 1);
        // A copy of the saved card under another id stays in the same deck, which is what makes it
        // count for this import.
        CardRow pulled = *run([hola](Store &s) { return s.cardById(account, hola); });
        pulled.id = "pulled";
        pulled.fieldsJson = R"({"front":"adiós","back":"y"})";
        run([pulled](Store &s) { s.upsertCard(pulled); });
        QCOMPARE(duplicates(), 2);
        // A removal has to be noticed as well, or a card that is gone would still block its
        // import.
        run([](Store &s) { s.deleteCardRow(account, "pulled"); });
        QCOMPARE(duplicates(), 1);
        // "hola" is still in the deck, so only "adiós" is created.
        QCOMPARE(await(repo->applyImport(account, bundle)).createdCount, 1);
    }

    void importMatchesAStoredDeckByNormalisedName()
    {
        // Differs from the bundle in description and language, so the checks below can tell which
        // side was kept.
        const QString id = await(repo->createDeck(account, "food", "mine", "fr", ""));
        ImportBundle bundle{.deck = {.name = "  FOOD ", .description = "theirs", .language = "es"}};
        bundle.cards = {ImportCardSpec{"basic", fieldsOf({{"front", "x"}, {"back", "y"}}), {}}};
        const ImportOutcome outcome = await(repo->applyImport(account, bundle));
        // "  FOOD " and "food" are the same name once trimmed and compared without case, so the
        // cards join the stored deck, whose own details are left as they are.
        QCOMPARE(outcome.deckId, id);
        const DeckRow deck = *run([id](Store &s) { return s.deckById(account, id); });
        QCOMPARE(deck.description, QString("mine"));
        QCOMPARE(deck.language, QString("fr"));
        QCOMPARE(run([](Store &s) { return s.allDecks(account); }).size(), 1u);
    }

    void anInvalidImportDeckStoresNothing()
    {
        ImportBundle bundle{.deck = {.name = "x", .language = "not a tag"}};
        bundle.cards = {ImportCardSpec{"basic", fieldsOf({{"front", "x"}, {"back", "y"}}), {}}};
        // The deck is checked before anything is written, so its valid card is not stored either.
        QVERIFY_THROWS_EXCEPTION(DeckValidationException, await(repo->applyImport(account, bundle)));
        QVERIFY(run([](Store &s) { return s.allDecks(account); }).empty());
        QVERIFY(outbox().empty());
    }

    void retryingRequeuesRejectedOperationsUnderNewIds()
    {
        run([](Store &s) {
            s.insertOutbox(OutboxRow{.accountId = account, .operationId = "bad", .clientSequence = 1, .entityType = "card",
                                     .entityId = "c", .action = "delete", .status = "rejected", .attempts = 3,
                                     .lastError = QString("nope"), .createdAt = "t0"});
            // Waits for the rejected operation by id, so that id must be followed when it changes.
            s.insertOutbox(OutboxRow{.accountId = account, .operationId = "waiting", .clientSequence = 2,
                                     .entityType = "deck", .entityId = "d", .action = "delete",
                                     .dependenciesJson = R"(["bad"])", .status = "pending", .createdAt = "t1"});
        });
        QCOMPARE(await(repo->failedOperationCount(account)), 1);
        await(repo->retryFailedOperations(account));
        QCOMPARE(await(repo->failedOperationCount(account)), 0);
        const auto ops = outbox();
        QCOMPARE(ops.size(), 2u);
        // The retry goes out as a new operation: new id, no attempts and no error, but with its
        // creation time and its place ahead of the waiting one.
        QVERIFY(ops[0].operationId != "bad");
        QCOMPARE(ops[0].status, QString("pending"));
        QCOMPARE(ops[0].attempts, 0);
        QCOMPARE(ops[0].lastError, std::nullopt);
        QCOMPARE(ops[0].createdAt, QString("t0"));
        // The dependency now names the new id. With "bad" left there, the waiting operation would
        // depend on an id no longer in the outbox.
        QCOMPARE(ops[1].dependenciesJson, "[\"" + ops[0].operationId + "\"]");
    }

    void aFailedRetryRequeuesNothing()
    {
        run([](Store &s) {
            for (const char *id : {"bad-1", "bad-2"})
                s.insertOutbox(OutboxRow{.accountId = account, .operationId = id, .clientSequence = 1,
                                         .entityType = "card", .entityId = id, .action = "delete",
                                         .status = "rejected", .attempts = 1, .createdAt = "t0"});
        });
        // The second new id is the first one again: its insert fails after the first re-queue.
        uuids->scripted = {QStringLiteral("fresh-1"), QStringLiteral("fresh-1")};
        QVERIFY_THROWS_EXCEPTION(StoreError, await(repo->retryFailedOperations(account)));
        // Both count as failed again, so the first re-queue was undone along with the second: a
        // retry applies to the whole set or to none of it.
        QCOMPARE(await(repo->failedOperationCount(account)), 2);
        QCOMPARE(outbox().size(), 2u);
    }

    // The repository goes away while an operation waits for the device id: nothing is written.
    void destroyedMidTask()
    {
        auto slow = std::make_unique<Repository>(
            f->database,
            []() -> QCoro::Task<QString> {
                // The pause hands control back to the event loop, which gives the test time to
                // destroy the repository before the device id arrives.
                auto pause = QCoro::sleepFor(std::chrono::milliseconds(20));
                co_await pause;
                co_return QStringLiteral("device-1");
            },
            clock, [this] { return profile; }, uuids);
        // The task is observed instead of awaited, so the test goes on while the creation is still
        // waiting.
        auto creating = test::observe(slow->createDeck(account, "Food", "", "", ""));
        slow.reset();
        QVERIFY(test::waitForEnd(creating));
        // The task must end by itself with "gone" instead of going on in a destroyed repository.
        QCOMPARE(creating->ended, QString("gone"));
        QVERIFY(run([](Store &s) { return s.allDecks(account); }).empty());
    }
};

// Runs the tests under a QCoreApplication: the coroutines and timers get their event loop, and no
// display is needed.
QTEST_GUILESS_MAIN(RepositoryTest)
#include "test_repository.moc"
