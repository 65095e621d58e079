// The sync engine against a scripted server: the exact requests it sends and what it does
// with the answers.
#include "api/api_client.h"
#include "db/store.h"
#include "domain/models.h"
#include "db/row_codec.h"
#include "sync/sync_engine.h"

#include "fake_http_server.h"
#include "memory_platform.h"
#include "store_fixture.h"

#include <QTest>

#include <deque>

using namespace mnemara;
using test::await;

namespace {

// The account that seeded rows, engine calls and store lookups share; a row under another account
// would not be found by them.
const QString account = QStringLiteral("acc");

// One canned HTTP answer. The body goes out as it stands, so a test can also script text that is
// not valid JSON.
struct Scripted {
    int status;
    QByteArray body;
};

// Builds an outbox row that waits to be sent. `dependencies` is the JSON array text of operation
// ids; `base` is the row's own base version, 0 unless a test needs another. The base content
// (`basePayloadJson`) is left unset, which the engine treats differently from a known base, so
// tests about lost edits set it themselves.
OutboxRow op(const char *id, std::int64_t sequence, const char *type, const char *entity, const char *action,
             const char *dependencies = "[]", std::int64_t base = 0)
{
    OutboxRow row{.accountId = account,
                  .operationId = id,
                  .deviceId = "dev",
                  .clientSequence = sequence,
                  .entityType = type,
                  .entityId = entity,
                  .action = action,
                  .baseVersion = base,
                  .dependenciesJson = dependencies,
                  .status = "pending",
                  .createdAt = "2024-05-01T09:00:00.000Z"};
    // An upsert carries the content to send, while a delete keeps the payload unset. Any type
    // other than "card" gets the deck payload. The card payload holds the same fields as the
    // default of card(), so a seeded card and its edit agree unless a test changes one of them.
    if (QByteArray(action) == "upsert")
        row.payloadJson = QByteArray(type) == "card"
                              ? QStringLiteral(R"({"deck_id":"D1","card_type":"basic","fields":{"front":"a","back":"b"},"tags":[]})")
                              : QStringLiteral(R"({"name":"Deck","description":"","color":""})");
    return row;
}

// A card in deck D1 with a schedule that has no reviews yet (reps 0, interval 0.0). Tests vary the
// version, which decides what an operation is sent against, and the fields, which decide whether
// an edit is lost.
CardRow card(const char *id, std::int64_t version, const char *fields = R"({"front":"a","back":"b"})")
{
    return CardRow{.accountId = account,
                   .id = id,
                   .deckId = "D1",
                   .cardType = "basic",
                   .fieldsJson = fields,
                   .version = version,
                   .schedJson = R"({"algorithm":"sm2","interval":0.0,"ease":2.5,"reps":0,"lapses":0})",
                   .due = "2024-05-01T09:00:00.000Z",
                   .createdAt = "2024-05-01T09:00:00.000Z",
                   .updatedAt = "2024-05-01T09:00:00.000Z"};
}

Json body(const test::HttpRequest &request)
{
    // A body that cannot be parsed becomes a null Json rather than an exception here; the checks
    // that look inside it then fail.
    return parseJson(request.body).value_or(Json());
}

// The operation ids of one push in the order they were sent, so comparing the list checks both the
// choice of operations and their order.
QStringList sentIds(const test::HttpRequest &request)
{
    QStringList ids;
    // Kept in a named variable on purpose: looping over body(request)["ops"] directly would leave
    // a reference into a temporary destroyed before the loop starts.
    const Json sent = body(request);
    for (const Json &op : sent["ops"])
        ids << toQString(op["operation_id"].get<std::string>());
    return ids;
}

// The schedule before a rating, the one after it, and one that a further review on another device
// would leave. The store keeps schedules as text and the tests compare them as text, so spelling
// counts: "0.0" and "0" would not match.
const QString stateBefore = QStringLiteral(R"({"algorithm":"sm2","interval":0.0,"ease":2.5,"reps":0,"lapses":0})");
const QString stateAfter = QStringLiteral(R"({"algorithm":"sm2","interval":1.0,"ease":2.5,"reps":1,"lapses":0})");
const QString stateElsewhere = QStringLiteral(R"({"algorithm":"sm2","interval":6.0,"ease":2.5,"reps":2,"lapses":0})");

// A rating of C1 as this device stored it: the card scheduled by it, its review operation
// (in `status`) and its row in the history.
void storeRating(Store &s, const QString &operationId, const QString &status)
{
    // Starts from the card at version 1 and replaces its schedule, since a rating changes the
    // local card at once while its version waits for the server's answer.
    CardRow rated = card("C1", 1);
    rated.schedJson = stateAfter;
    // The review time plus the new interval: 2024-05-01 09:10 and 1.0 day give 2024-05-02 09:10.
    rated.due = "2024-05-02T09:10:00.000Z";
    s.upsertCard(rated);
    // `beforeJson` is what a local undo puts back, and `afterJson` is what the card must still
    // hold for that undo to be allowed. The operation keeps no due date from before the rating, so
    // undoReview() is given it as an argument.
    s.insertReviewOp(ReviewOpRow{.accountId = account, .operationId = operationId, .deviceId = "dev", .cardId = "C1",
                                 .deckId = "D1", .rating = 1, .reviewedAt = "2024-05-01T09:10:00.000Z",
                                 .baseCardVersion = 1, .status = status, .beforeJson = stateBefore,
                                 .afterJson = stateAfter, .attempts = 0});
    // The history row shares the operation id with the review operation; through that id an undo,
    // or a removal told by the server's log, finds both.
    s.logOwnReview(account, {.operationId = operationId, .cardId = "C1", .deckId = "D1", .rating = 1,
                             .reviewedAt = "2024-05-01T09:10:00.000Z", .previousInterval = 0.0, .algorithm = "sm2"});
}

// Turns an outcome into text so that the data table can hold it in one column with "failed", which
// is no enumerator but stands for an exception.
QString nameOf(SyncEngine::ReviewUndo outcome)
{
    switch (outcome) {
    case SyncEngine::ReviewUndo::undone:
        return QStringLiteral("undone");
    case SyncEngine::ReviewUndo::changedSince:
        return QStringLiteral("changedSince");
    case SyncEngine::ReviewUndo::cardDeleted:
        return QStringLiteral("cardDeleted");
    case SyncEngine::ReviewUndo::unknown:
        // Leaves the switch for the return below. Without a default label, compilers that check
        // switches over enums can still warn when an enumerator is added.
        break;
    }
    return QStringLiteral("unknown");
}

} // namespace

// Qt Test calls init() before each test function and before each data row, so every case gets its
// own server, store, clock and engine. The built-in handler answers from `scripted`, `pushResults`
// and `maxOpsPerPush`, read at the time of the request; a test can therefore change them between
// two runs.
class SyncEngineTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::FakeHttpServer> server;
    std::unique_ptr<test::StoreFixture> store;
    // The engine takes the time from this clock, and no test here moves it. A time the engine
    // writes itself is therefore predictable: kept conflicts and tombstones that came without a
    // date are expected at 2024-05-01T09:30:00.000Z.
    std::shared_ptr<test::ManualClock> clock;
    // Held by pointer so that init() can replace it and a test can destroy it while a run is under
    // way.
    std::unique_ptr<SyncEngine> engine;
    // Answers held for a path, used in order; without one, a default answer.
    QHash<QString, std::deque<Scripted>> scripted;
    // Push results by operation id; unlisted operations are accepted. Those listed in
    // `answeredOnce` are given once, then the operation is accepted.
    QHash<QString, Json> pushResults;
    QSet<QString> answeredOnce;
    // init() raises this to the largest size_t, which switches the limit off. With 3, a push of 4
    // is refused and one of 3 passes; with 0, even a single operation is refused.
    std::size_t maxOpsPerPush = 0;  // more in one push are answered 413

    // Waits for a whole run and drops how it ended. A failed run throws from here, which is what
    // the QVERIFY_THROWS_EXCEPTION checks rely on; tests that care about settled or moreToSend
    // await engine->sync() themselves.
    void sync() { await(engine->sync(account)); }

    // The stored sync state. An account that has no row yet reads as a default state, with empty
    // cursors and no error.
    SyncStateRow state()
    {
        return store->run([](Store &s) { return s.syncState(account); }).value_or(SyncStateRow{});
    }

    // Runs `work` on the store before the engine is started. Rows written here are what the next
    // run finds.
    void seed(std::function<void(Store &)> work) { store->run(std::move(work)); }

private Q_SLOTS:
    void init()
    {
        server = std::make_unique<test::FakeHttpServer>();
        store = std::make_unique<test::StoreFixture>();
        clock = std::make_shared<test::ManualClock>();
        // The test object lives through all test functions, so answers left over from one test
        // would otherwise be given to the next.
        scripted.clear();
        pushResults.clear();
        answeredOnce.clear();
        maxOpsPerPush = std::numeric_limits<std::size_t>::max();
        // The client and the engine share the manual clock, and the engine works on the fixture's
        // own database. That is why tests can seed rows and read results through `store` beside
        // it.
        auto api = std::make_shared<ApiClient>(server->baseUrl(), std::make_shared<test::MemorySecureStore>(), clock);
        engine = std::make_unique<SyncEngine>(api, store->database, clock);
        // The default server. A scripted answer for the path comes first; when its queue is empty,
        // pushes are accepted, pulls and the review log are empty, and any other path gets 404. A
        // test that replaces this handler loses `scripted` and `pushResults` too.
        server->setHandler([this](const test::HttpRequest &request, std::shared_ptr<test::HttpResponder> responder) {
            // Drops the leading "/v1/": "/v1/sync/push" becomes "sync/push", the form used as key
            // in `scripted`.
            const QString path = request.path.mid(4);
            if (auto it = scripted.find(path); it != scripted.end() && !it->empty()) {
                // Copied before the pop, because a reference to the front element would dangle
                // once it is removed.
                const Scripted answer = it->front();
                it->pop_front();
                responder->send(answer.status, answer.body);
            } else if (path == QLatin1String("sync/push")) {
                Json results = Json::array();
                const Json sent = body(request);
                // The whole push is refused before any result is looked up, so an entry listed in
                // `answeredOnce` is not used up by a push that did not get through.
                if (sent["ops"].size() > maxOpsPerPush) {
                    responder->send(413, R"({"error":"request body too large"})");
                    return;
                }
                for (const Json &op : sent["ops"]) {
                    const QString id = toQString(op["operation_id"].get<std::string>());
                    // The plain answer carries no card or deck, so accepting an operation this way
                    // brings no new server version.
                    const Json accepted{{"operation_id", toStd(id)}, {"status", "accepted"}};
                    // take() removes the entry, so the next push of that operation finds none and
                    // is accepted; value() leaves it to be given every time.
                    if (!pushResults.contains(id))
                        results.push_back(accepted);
                    else
                        results.push_back(answeredOnce.contains(id) ? pushResults.take(id) : pushResults.value(id));
                }
                responder->send(200, dumpJson(Json{{"results", results}}));
            } else if (path == QLatin1String("sync/pull")) {
                // The cursor "end" marks a pull that this default answered; tests look for it to
                // see that a run got past its scripted pages.
                responder->send(200, R"({"changes":[],"next_cursor":"end","has_more":false})");
            } else if (path == QLatin1String("reviews/log")) {
                responder->send(200, R"({"reviews":[],"next_cursor":"0","has_more":false})");
            } else {
                // This also meets review submissions, previews and reverts that a test did not
                // script.
                responder->send(404, R"({"error":"not scripted"})");
            }
        });
    }

    // Two operations on one card never share a push: the delete waits until the upsert is
    // answered, then goes in a second pass of the same run.
    void anUpsertAndADeleteOfOneCardGoInTwoPasses()
    {
        seed([](Store &s) {
            s.upsertCard(card("C1", 3));
            // "x1" is not in the outbox, so it does not hold this operation back, yet it is still
            // sent in the dependency list. The row's own base version is 0 while the card is at 3;
            // the request must say 3.
            s.insertOutbox(op("up", 1, "card", "C1", "upsert", R"(["x1"])"));
            s.insertOutbox(op("del", 2, "card", "C1", "delete"));
        });
        sync();
        const auto pushes = server->requestsTo("sync/push");
        QCOMPARE(pushes.size(), 2);
        // The base version is the card's local version, not the row's own.
        QCOMPARE(pushes[0].body,
                 QByteArray(R"({"ops":[{"operation_id":"up","device_id":"dev","client_sequence":1,"dependencies":["x1"],)"
                            R"("entity_type":"card","entity_id":"C1","action":"upsert","base_version":3,)"
                            R"("card":{"deck_id":"D1","card_type":"basic","fields":{"front":"a","back":"b"},"tags":[]}}]})"));
        QCOMPARE(sentIds(pushes[1]), QStringList{"del"});
        // Accepted operations leave the outbox; they are not kept with a finished status.
        QCOMPARE(store->run([](Store &s) { return s.outboxOperationIds(account).size(); }), 0);
        QCOMPARE(state().lastError, std::nullopt);
        QVERIFY(state().lastSuccessfulSyncAt.has_value());
        // The flag is stored, so it has to be cleared at the end of a run; the tests of failing
        // runs check the same.
        QVERIFY(!state().syncing);
    }

    void aLongOutboxGoesInBatchesAndTheRunSaysWhenItStoppedShort()
    {
        // The most one run can send: one batch in each allowed pass. One operation more than this
        // makes the run stop short.
        constexpr int perRun = SyncEngine::maxPushPasses * SyncEngine::pushBatchSize;
        seed([](Store &s) {
            s.transaction([&] {
                // Each operation has a deck of its own, so none waits for another and every batch
                // is full. The pointers from qPrintable live until the end of the statement; by
                // then op() has copied the text into the row.
                for (int i = 0; i < perRun + 1; ++i)
                    s.insertOutbox(op(qPrintable(QString("op%1").arg(i)), i + 1, "deck", qPrintable(QString("D%1").arg(i)),
                                      "delete"));
            });
        });
        // The run ends normally but reports that something is left, so a caller knows to start
        // another one.
        QCOMPARE(await(engine->sync(account)), SyncEngine::RunEnd::moreToSend);
        const auto pushes = server->requestsTo("sync/push");
        QCOMPARE(pushes.size(), SyncEngine::maxPushPasses);
        QCOMPARE(sentIds(pushes.front()).size(), SyncEngine::pushBatchSize);
        // Ids start at op0, so the last one sent by this run is op(perRun - 1) and op(perRun)
        // stays behind.
        QCOMPARE(sentIds(pushes.back()).back(), QString("op%1").arg(perRun - 1));  // in order

        // The second run sends just the one left over, and with the outbox empty it reports
        // settled.
        QCOMPARE(await(engine->sync(account)), SyncEngine::RunEnd::settled);
        QCOMPARE(sentIds(server->requestsTo("sync/push").back()), QStringList{QString("op%1").arg(perRun)});
        QCOMPARE(store->run([](Store &s) { return s.pendingOutboxCount(account); }), 0);

        // Nothing left: settled.
        QCOMPARE(await(engine->sync(account)), SyncEngine::RunEnd::settled);
    }

    // The pass read while another travels leaves out a later change of an entity in flight
    // and what depends on an operation in flight; they go once the answer is stored, against
    // the version it brought.
    void aPassReadAheadWaitsForTheAnswerOfWhatIsInFlight()
    {
        // As many deletes as fit in a batch, plus "up" before them: the first push is "up" with d0
        // to d(decks - 2), and the last delete spills into the second.
        constexpr int decks = SyncEngine::pushBatchSize;
        seed([&](Store &s) {
            s.transaction([&] {
                s.upsertCard(card("C1", 3));
                s.insertOutbox(op("up", 1, "card", "C1", "upsert"));
                for (int i = 0; i < decks; ++i)
                    s.insertOutbox(op(qPrintable(QString("d%1").arg(i)), i + 2, "deck", qPrintable(QString("D%1").arg(i)),
                                      "delete"));
                // Held back while "up" is in flight, because it changes the same card and its base
                // version is not known until the answer is stored.
                s.insertOutbox(op("edit", decks + 2, "card", "C1", "upsert"));
                // A different deck, but it names "up" as a dependency, so it waits as well.
                s.insertOutbox(op("after", decks + 3, "deck", "DX", "delete", R"(["up"])"));
                // Tied to nothing in flight. It may overtake "edit" and "after", although its
                // sequence number is higher.
                s.insertOutbox(op("free", decks + 4, "deck", "DY", "delete"));
            });
        });
        // The answer moves the card from version 3 to 4, the version that "edit" must then be sent
        // against. Its content equals the payload of "up".
        pushResults.insert("up", Json{{"operation_id", "up"}, {"status", "accepted"},
                                      {"card", {{"id", "C1"}, {"deck_id", "D1"}, {"card_type", "basic"},
                                                {"fields", {{"front", "a"}, {"back", "b"}}}, {"version", 4}}}});
        sync();
        const auto pushes = server->requestsTo("sync/push");
        QCOMPARE(pushes.size(), 3);
        QCOMPARE(sentIds(pushes[0]).front(), QStringLiteral("up"));
        QCOMPARE(sentIds(pushes[0]).size(), SyncEngine::pushBatchSize);
        const QStringList second = sentIds(pushes[1]);
        // Read while the first push was still unanswered: the delete that did not fit, then
        // "free". The two operations tied to "up" are left out.
        QCOMPARE(second, QStringList({QString("d%1").arg(decks - 1), "free"}));
        QCOMPARE(sentIds(pushes[2]), QStringList({"edit", "after"}));
        // 4 comes from the answer to "up". With 3, the version seeded above, the edit would be
        // sent against a state the server has already left.
        QCOMPARE(body(pushes[2])["ops"][0]["base_version"].get<int>(), 4);
        QCOMPARE(store->run([](Store &s) { return s.pendingOutboxCount(account); }), 0);
    }

    // The next pass goes out before the one before it is stored: a server refusing everything
    // (a retryable answer to each operation) sees one pass more, then the run ends.
    void aServerRefusingEveryOperationEndsTheRunAfterOneMorePass()
    {
        // Three batches, so that a third push would be possible and its absence means something.
        constexpr int count = 3 * SyncEngine::pushBatchSize;
        seed([&](Store &s) {
            s.transaction([&] {
                for (int i = 0; i < count; ++i)
                    s.insertOutbox(op(qPrintable(QString("op%1").arg(i)), i + 1, "deck", qPrintable(QString("D%1").arg(i)),
                                      "delete"));
            });
        });
        for (int i = 0; i < count; ++i) {
            const QString id = QString("op%1").arg(i);
            // retryable_error keeps the operation in the outbox for a later run instead of
            // dropping it or marking it rejected.
            pushResults.insert(id, Json{{"operation_id", toStd(id)}, {"status", "retryable_error"}});
        }
        // Not moreToSend, although every operation is still there: another run started at once
        // would meet the same refusal.
        QCOMPARE(await(engine->sync(account)), SyncEngine::RunEnd::settled);
        const auto pushes = server->requestsTo("sync/push");
        // The second push was already read when the answer to the first came in; after that
        // nothing had made progress, so no third follows.
        QCOMPARE(pushes.size(), 2);
        QCOMPARE(sentIds(pushes[0]).size(), SyncEngine::pushBatchSize);
        QCOMPARE(sentIds(pushes[1]).front(), QString("op%1").arg(SyncEngine::pushBatchSize));
        QCOMPARE(sentIds(pushes[1]).size(), SyncEngine::pushBatchSize);
        const auto statuses = store->run([](Store &s) {
            QHash<QString, int> counted;
            // Counts rows by status and attempts, such as "retryable/1". The limit `count` is
            // large enough to return them all. The first two batches were sent once each; the
            // third was never sent, so it must still be pending with no attempt counted.
            for (const OutboxRow &row : s.pendingOutbox(account, count))
                counted[row.status + u'/' + QString::number(row.attempts)] += 1;
            return counted;
        });
        const QHash<QString, int> expected{{"retryable/1", 2 * SyncEngine::pushBatchSize},
                                           {"pending/0", SyncEngine::pushBatchSize}};
        QCOMPARE(statuses, expected);
    }

    // A push the server finds too large goes again in halves, in order, down to single
    // operations; a single one it still refuses fails the run and stays in the outbox.
    void aPushTooLargeForTheServerGoesInHalves()
    {
        seed([](Store &s) {
            for (int i = 0; i < 10; ++i)
                s.insertOutbox(op(qPrintable(QString("op%1").arg(i)), i + 1, "deck", qPrintable(QString("D%1").arg(i)),
                                  "delete"));
        });
        // Traced with 10 operations: 10 is refused and splits into 5 and 5; each 5 is refused and
        // splits into 2 and 3, which pass. The smaller half goes first, and the first five are
        // finished before the second five are tried.
        maxOpsPerPush = 3;
        QCOMPARE(await(engine->sync(account)), SyncEngine::RunEnd::settled);
        // The server records refused pushes as well, so only those within the limit are collected;
        // otherwise ids would appear more than once.
        QStringList accepted;
        for (const auto &push : server->requestsTo("sync/push"))
            if (sentIds(push).size() <= 3)
                accepted += sentIds(push);
        QCOMPARE(accepted, QStringList({"op0", "op1", "op2", "op3", "op4", "op5", "op6", "op7", "op8", "op9"}));
        QCOMPARE(server->requestsTo("sync/push").size(), 7);  // 10, 5, 2, 3, 5, 2, 3
        QCOMPARE(store->run([](Store &s) { return s.pendingOutboxCount(account); }), 0);

        seed([](Store &s) { s.insertOutbox(op("huge", 11, "deck", "D10", "delete")); });
        // Now even one operation is over the limit, and it cannot be halved any further.
        maxOpsPerPush = 0;
        QVERIFY_THROWS_EXCEPTION(ApiException, await(engine->sync(account)));
        // The operation is not lost with the failed run; a later run can try it again.
        QCOMPARE(store->run([](Store &s) { return s.pendingOutboxCount(account); }), 1);
    }

    // Both answers must let the waiting card go in the same run: an accepted deck exists on the
    // server, and a conflicting one has been settled by the server's state.
    void dependenciesReleaseWithinTheRunAndConflictsReleaseDependants_data()
    {
        QTest::addColumn<QString>("deckStatus");
        QTest::newRow("accepted") << "accepted";
        QTest::newRow("conflict") << "conflict";
    }

    void dependenciesReleaseWithinTheRunAndConflictsReleaseDependants()
    {
        QFETCH(QString, deckStatus);
        seed([](Store &s) {
            s.insertOutbox(op("deck", 1, "deck", "D1", "upsert"));
            // Named after its entity: the operation "card" depends on the operation "deck", so it
            // stays out of the first push while that one is in the outbox.
            s.insertOutbox(op("card", 2, "card", "C1", "upsert", R"(["deck"])"));
        });
        // Both cases answer with the same deck at version 4, so whatever differs between them
        // comes from the status alone.
        pushResults.insert("deck", Json{{"operation_id", "deck"}, {"status", toStd(deckStatus)},
                                        {"deck", {{"id", "D1"}, {"name", "Server"}, {"version", 4}}}});
        sync();
        const auto pushes = server->requestsTo("sync/push");
        QCOMPARE(pushes.size(), 2);
        QCOMPARE(sentIds(pushes[0]), QStringList{"deck"});
        QCOMPARE(sentIds(pushes[1]), QStringList{"card"});
        // A conflict takes the operation out of its dependants' lists.
        QCOMPARE(body(pushes[1])["ops"][0]["dependencies"].dump(),
                 std::string(deckStatus == "conflict" ? "[]" : R"(["deck"])"));
        // The server's deck is stored in both cases, whether it confirms the local edit or wins
        // over it.
        QCOMPARE(store->run([](Store &s) { return s.deckById(account, "D1"); })->version, 4);
    }

    // Three operations in one push, none of which is settled: one refused with a reason, one with
    // a status the engine does not know, and one without a result of its own.
    void rejectedAndUnknownResults()
    {
        seed([](Store &s) {
            s.insertOutbox(op("a", 1, "deck", "D1", "upsert"));
            s.insertOutbox(op("b", 2, "deck", "D2", "upsert"));
            s.insertOutbox(op("c", 3, "deck", "D3", "upsert"));
        });
        pushResults.insert("a", Json{{"operation_id", "a"}, {"status", "rejected"}, {"error", "deck name is blank"}});
        pushResults.insert("b", Json{{"operation_id", "b"}, {"status", "weird"}});
        // The result names an operation that was not sent, so "c" itself stays unanswered.
        pushResults.insert("c", Json{{"operation_id", "zzz"}, {"status", "accepted"}});
        sync();
        // Nothing made progress: one pass only, and the run still succeeds.
        QCOMPARE(server->requestsTo("sync/push").size(), 1);
        // All three rows must still be in the outbox; a missing one would make its dereference
        // here invalid.
        const auto rows = store->run([](Store &s) {
            return std::vector{*s.outboxById(account, "a"), *s.outboxById(account, "b"), *s.outboxById(account, "c")};
        });
        // A rejected operation is kept along with the server's reason instead of being deleted, so
        // the reason can still be read afterwards.
        QCOMPARE(rows[0].status, QStringLiteral("rejected"));
        QCOMPARE(rows[0].lastError, QStringLiteral("deck name is blank"));
        // An unknown status is treated as something to try again, not as acceptance or refusal, so
        // the edit is not lost.
        QCOMPARE(rows[1].status, QStringLiteral("retryable"));
        QCOMPARE(rows[1].lastError, QStringLiteral("unknown sync status"));
        // Without a result the status does not change, but the attempt is counted because the
        // operation was sent.
        QCOMPARE(rows[2].status, QStringLiteral("pending"));
        QCOMPARE(rows[2].attempts, 1);
        // Trouble with single operations is recorded on their rows; the run itself counts as
        // successful.
        QCOMPARE(state().lastError, std::nullopt);
    }

    // A pulled card is merged with what waits here: the content of a waiting edit stays, while
    // version and schedule come from the server. A card with a waiting delete is not brought back.
    void serverSnapshotsMeetPendingLocalEdits()
    {
        seed([](Store &s) {
            s.upsertCard(card("EDITED", 1, R"({"front":"mine","back":"b"})"));
            // op() gives this edit no base content, so the pull has nothing to compare the
            // server's content with and leaves the local content alone. With a known base, the
            // same pull would make a conflict, as aPulledEditMeetsAnEditWaitingHere shows.
            s.insertOutbox(op("edit", 1, "card", "EDITED", "upsert"));
            // Deleting a card removes its row at once; the delete waits in the outbox.
            s.insertOutbox(op("remove", 2, "card", "GONE", "delete", "[]", 1));
        });
        // The push comes before the pull in a run, so both operations have to be refused for now;
        // accepted, they would have left the outbox before the pulled page arrives.
        pushResults.insert("edit", Json{{"operation_id", "edit"}, {"status", "retryable_error"}});
        pushResults.insert("remove", Json{{"operation_id", "remove"}, {"status", "retryable_error"}});
        scripted["sync/pull"].push_back(
            {200, R"({"changes":[)"
                  R"({"action":"upsert","card":{"id":"EDITED","deck_id":"D1","card_type":"basic","fields":{"front":"theirs","back":"x"},"version":5,"sched":{"algorithm":"sm2","interval":3.0,"ease":2.5,"reps":2,"lapses":0},"due":"2024-05-04T09:00:00.000Z"}},)"
                  R"({"action":"upsert","card":{"id":"GONE","deck_id":"D1","card_type":"basic","fields":{"front":"a","back":"b"},"version":7}})"
                  R"(],"next_cursor":"p1","has_more":false})"});
        sync();
        const auto edited = store->run([](Store &s) { return s.cardById(account, "EDITED"); });
        QCOMPARE(edited->fieldsJson, QStringLiteral(R"({"front":"mine","back":"b"})"));
        // The version follows the server, 1 to 5, although the content does not, so the waiting
        // edit will be sent against the server's current state.
        QCOMPARE(edited->version, 5);
        QCOMPARE(edited->due, QStringLiteral("2024-05-04T09:00:00.000Z"));
        QCOMPARE(edited->schedJson, QStringLiteral(R"({"algorithm":"sm2","interval":3.0,"ease":2.5,"reps":2,"lapses":0})"));
        // The deleted card stays away; its delete will be sent against version 7.
        QVERIFY(!store->run([](Store &s) { return s.cardById(account, "GONE"); }));
        // The base moves from 1 to 7 on the waiting row itself, because there is no local card
        // left to take the version from.
        QCOMPARE(store->run([](Store &s) { return s.outboxById(account, "remove"); })->baseVersion, 7);
        QCOMPARE(state().cursor, QStringLiteral("p1"));
    }

    // A local edit that loses to the server's state is kept as a conflict (and the entity's
    // later edits with it), unless nothing is lost: the server holds what the edit was made
    // on (resend), both sides agree, or the person deleted the entity here afterwards.
    void losingEditsAreKept_data()
    {
        QTest::addColumn<QString>("base");        // the content the edit was made on
        QTest::addColumn<QString>("answer");      // the server's conflict result, after the id
        QTest::addColumn<bool>("deletedHere");    // a local delete follows the edits
        QTest::addColumn<QString>("kind");        // of the kept conflict, or empty
        QTest::addColumn<int>("pushes");
        QTest::addColumn<QString>("finalFields"); // of the local card, or empty when gone

        // The fields after the edit made here, after another device's edit, and (in `original`)
        // the whole payload before either. The engine decides by comparing the server's content
        // with the base and with the local edit.
        const QString mine = R"({"front":"a","back":"mine"})";
        const QString theirs = R"({"front":"a","back":"theirs"})";
        const QString original = R"({"deck_id":"D1","card_type":"basic","fields":{"front":"a","back":"b"},"tags":[]})";
        // Deck, type and tags are the same as in `original`, so only the fields put in for %1 can
        // make a difference. The version is 5 while the local card is at 3.
        const QString cardAnswer = R"("card":{"id":"C1","deck_id":"D1","card_type":"basic","fields":%1,"tags":[],"version":5})";
        // The server holds neither the base ("b") nor the local text ("mine"), so the edit loses
        // and is kept. The single push shows that "later" joined the conflict and was not sent.
        QTest::newRow("another device's edit") << original << cardAnswer.arg(theirs) << false << "edited" << 1 << theirs;
        // The server still holds the base content, so only its version moved and nothing is in
        // dispute. Three pushes: "first" answered with a conflict, "first" again and accepted,
        // then "later".
        QTest::newRow("a review moved the version")
            << original << cardAnswer.arg(R"({"front":"a","back":"b"})") << false << "" << 3 << mine;
        // The server already has what this device wanted, so there is nothing to keep. One push is
        // enough: "later" has the same payload and is settled without being sent.
        QTest::newRow("both made the same edit") << original << cardAnswer.arg(mine) << false << "" << 1 << mine;
        // The server's content looks like the original, but without a stored base that cannot be
        // known, so the edit is kept as a conflict rather than sent over the server's state or
        // dropped.
        QTest::newRow("queued before bases were kept") << "" << cardAnswer.arg(R"({"front":"a","back":"b"})") << false
                                                       << "edited" << 1 << R"({"front":"a","back":"b"})";
        // A tombstone instead of a card: the local card goes away and the edit survives only in
        // the conflict.
        QTest::newRow("deleted elsewhere")
            << original << R"("tombstone":{"entity_type":"card","entity_id":"C1","version":6,"operation_id":"x"})" << false
            << "deleted" << 1 << "";
        // The delete made here comes after the edits and makes them pointless, so no conflict is
        // kept. Two pushes: "first", then "remove".
        QTest::newRow("deleted here afterwards") << original << cardAnswer.arg(theirs) << true << "" << 2 << "";
    }

    void losingEditsAreKept()
    {
        QFETCH(QString, base);
        QFETCH(QString, answer);
        QFETCH(bool, deletedHere);
        seed([&](Store &s) {
            s.upsertDeck(DeckRow{.accountId = account, .id = "D1", .name = "Deck", .version = 1});
            // A local delete takes the card row away at once, so the case that ends with one
            // starts without the card.
            if (!deletedHere)
                s.upsertCard(card("C1", 3, R"({"front":"a","back":"mine"})"));
            OutboxRow first = op("first", 1, "card", "C1", "upsert");
            first.payloadJson = R"({"deck_id":"D1","card_type":"basic","fields":{"front":"a","back":"mine"},"tags":[]})";
            // An empty column means that the row has no base at all, which is not the same as a
            // base with empty text.
            if (!base.isEmpty())
                first.basePayloadJson = base;
            s.insertOutbox(first);
            OutboxRow later = op("later", 2, "card", "C1", "upsert");
            // The same content as the first edit, so in the case where both sides agree it agrees
            // with the server too.
            later.payloadJson = first.payloadJson;
            s.insertOutbox(later);
            if (deletedHere)
                s.insertOutbox(op("remove", 3, "card", "C1", "delete"));
        });
        pushResults.insert("first", *parseJson(QStringLiteral(R"({"operation_id":"first","status":"conflict",%1})").arg(answer)));
        // The conflict is given once. In the case that sends "first" again, the second push must
        // be accepted; otherwise the same conflict would keep coming back.
        answeredOnce.insert("first");
        sync();

        const auto pushes = server->requestsTo("sync/push");
        // Compares with the "pushes" column. The cast is needed because the column is an int and
        // the comparison wants equal types.
        QTEST(int(pushes.size()), "pushes");
        for (const auto &push : pushes)
            QVERIFY2(!sentIds(push).contains("later") || QString(QTest::currentDataTag()) != "another device's edit",
                     "an edit that joined the conflict was sent");
        const auto conflict = store->run([](Store &s) { return s.conflictById(account, "card", "C1"); });
        QFETCH(QString, kind);
        QCOMPARE(conflict ? conflict->kind : QString(), kind);
        if (conflict) {
            // The conflict holds the content of the losing edit, not the server's; this is the
            // only place where "mine" survives.
            const Json local = *parseJson(conflict->localJson);
            QCOMPARE(local["fields"]["back"].get<std::string>(), std::string("mine"));
            QCOMPARE(conflict->createdAt, QStringLiteral("2024-05-01T09:30:00.000Z"));
            if (kind == "deleted") {
                // A restored card needs its deck, which may be gone by then, so the deck's data is
                // kept inside the conflict.
                QCOMPARE(local["deck"]["name"].get<std::string>(), std::string("Deck"));  // for a restore
                // For a deletion the server side is the tombstone, version 6 here; for an edit it
                // is the server's card at version 5.
                QCOMPARE(parseJson(conflict->serverJson)->at("version").get<int>(), 6);
            } else {
                QCOMPARE(parseJson(conflict->serverJson)->at("version").get<int>(), 5);
            }
        }
        // Holds in every case: each edit was sent, joined the conflict, or was settled by what the
        // server already had.
        QCOMPARE(store->run([](Store &s) { return s.pendingOutboxCount(account); }), 0);
        const auto stored = store->run([](Store &s) { return s.cardById(account, "C1"); });
        QFETCH(QString, finalFields);
        QCOMPARE(stored ? stored->fieldsJson : QString(), finalFields);
        // Wherever the card survives it ends at the server's version, also when the local content
        // won: the resend was accepted without a card in the answer.
        if (stored)
            QCOMPARE(stored->version, 5);
    }

    // A newer version pulled while an edit still waits to be sent: another device's edit of
    // the content wins and the waiting edit is kept; a version moved by a review, or the
    // server holding this device's own edit already, leaves the waiting edit to be sent.
    void aPulledEditMeetsAnEditWaitingHere_data()
    {
        // The server's text for the "back" field. The edit waiting here went from "b" to "mine",
        // so "theirs" is foreign, "b" is the base and "mine" is the edit itself.
        QTest::addColumn<QString>("pulledBack");
        QTest::addColumn<bool>("kept");
        QTest::newRow("another device's edit") << "theirs" << true;
        QTest::newRow("a review moved the version") << "b" << false;
        QTest::newRow("this device's edit, answer lost") << "mine" << false;
    }

    void aPulledEditMeetsAnEditWaitingHere()
    {
        QFETCH(QString, pulledBack);
        QFETCH(bool, kept);
        seed([](Store &s) {
            s.upsertCard(card("C1", 3, R"({"front":"a","back":"mine"})"));
            OutboxRow edit = op("edit", 1, "card", "C1", "upsert");
            edit.payloadJson = R"({"deck_id":"D1","card_type":"basic","fields":{"front":"a","back":"mine"},"tags":[]})";
            // The base is what lets the pull tell a change of content from a mere change of
            // version.
            edit.basePayloadJson = R"({"deck_id":"D1","card_type":"basic","fields":{"front":"a","back":"b"},"tags":[]})";
            s.insertOutbox(edit);
        });
        // Refused for now, so that the edit is still waiting when the pulled page meets it.
        pushResults.insert("edit", Json{{"operation_id", "edit"}, {"status", "retryable_error"}});
        scripted["sync/pull"].push_back(
            {200, QStringLiteral(R"({"changes":[{"action":"upsert","card":{"id":"C1","deck_id":"D1","card_type":"basic","fields":{"front":"a","back":"%1"},"tags":[],"version":5}}],"has_more":false})")
                      .arg(pulledBack).toUtf8()});
        sync();
        const auto stored = store->run([](Store &s) { return s.cardById(account, "C1"); });
        // The server's version is taken in all three cases, so an edit that stays is next sent
        // against 5 instead of 3.
        QCOMPARE(stored->version, 5);
        // Only the foreign text replaces the local one. When the server holds "b", the card still
        // shows "mine", which is yet to be sent.
        QCOMPARE(decodeFields(stored->fieldsJson).get("back"), kept ? pulledBack : QString("mine"));
        QCOMPARE(store->run([](Store &s) { return s.conflictCount(account); }), kept ? 1 : 0);
        // An edit moves into the conflict or stays in the outbox, never both; otherwise it could
        // be sent although it had already lost.
        QCOMPARE(bool(store->run([](Store &s) { return s.outboxById(account, "edit"); })), !kept);
    }

    // The kept conflict, the server's state and the outbox change in one transaction: a
    // result later in the same pass that cannot be read leaves all three as they were.
    void aKeptConflictCommitsWithTheServerState()
    {
        seed([](Store &s) {
            s.upsertCard(card("C1", 3, R"({"front":"a","back":"mine"})"));
            s.insertOutbox(op("first", 1, "card", "C1", "upsert"));
            // Another card than "first" changes, so both operations travel in one push and their
            // results are stored together.
            s.insertOutbox(op("other", 2, "card", "C2", "upsert"));
        });
        pushResults.insert("first", *parseJson(QStringLiteral(
            R"({"operation_id":"first","status":"conflict","card":{"id":"C1","fields":{"front":"a","back":"theirs"},"version":5}})")));
        // The card id is a number where text is expected, so this result cannot be read. It comes
        // after the conflict of "first" has been dealt with, which is what the rollback has to
        // undo.
        pushResults.insert("other", *parseJson(QStringLiteral(R"({"operation_id":"other","status":"accepted","card":{"id":7}})")));
        QVERIFY_THROWS_EXCEPTION(FormatFailure, sync());
        QVERIFY(!store->run([](Store &s) { return s.conflictById(account, "card", "C1"); }));
        QCOMPARE(store->run([](Store &s) { return s.cardById(account, "C1"); })->fieldsJson,
                 QStringLiteral(R"({"front":"a","back":"mine"})"));
        // With the operation still in the outbox, the next run can send it again and meet the same
        // conflict.
        QVERIFY(store->run([](Store &s) { return s.outboxById(account, "first"); }));
    }

    // A deletion from another device keeps the edits it meets. Pulled, a deck's deletion
    // arrives as its cards' tombstones and then its own: each edited card is kept with its
    // deck (for a restore), the edited deck on its own. Answered to a push of the deck's
    // edit, the deck is kept together with its cards edited here.
    void deletionsKeepTheEditsTheyMeet_data()
    {
        QTest::addColumn<bool>("pulled");
        QTest::newRow("pulled") << true;
        QTest::newRow("answered to a push") << false;
    }

    void deletionsKeepTheEditsTheyMeet()
    {
        QFETCH(bool, pulled);
        seed([](Store &s) {
            s.upsertDeck(DeckRow{.accountId = account, .id = "D1", .name = "Mine", .version = 1});
            // Of the two cards, only this one has an edit waiting. UNTOUCHED shows that a deletion
            // keeps nothing for a card that lost nothing.
            s.upsertCard(card("EDITED", 1, R"({"front":"kept","back":"b"})"));
            s.upsertCard(card("UNTOUCHED", 1));
            s.insertOutbox(op("deck", 1, "deck", "D1", "upsert"));
            s.insertOutbox(op("card", 2, "card", "EDITED", "upsert"));
        });
        const char *deckTombstone = R"({"entity_type":"deck","entity_id":"D1","version":2,"operation_id":"o9"})";
        if (pulled) {
            // Both edits have to survive the push, so that the pulled tombstones find them
            // waiting.
            pushResults.insert("deck", Json{{"operation_id", "deck"}, {"status", "retryable_error"}});
            pushResults.insert("card", Json{{"operation_id", "card"}, {"status", "retryable_error"}});
            scripted["sync/pull"].push_back(
                {200, QStringLiteral(R"({"changes":[)"
                                     R"({"action":"delete","tombstone":{"entity_type":"card","entity_id":"EDITED","version":2,"operation_id":"o9"}},)"
                                     R"({"action":"delete","tombstone":{"entity_type":"card","entity_id":"UNTOUCHED","version":2,"operation_id":"o9"}},)"
                                     R"({"action":"delete","tombstone":%1}],"has_more":false})")
                          .arg(deckTombstone).toUtf8()});
        } else {
            // The edit of the card goes in the same push and is accepted by default. That result
            // comes after the deck's tombstone has removed the card, and it must not bring the
            // card back.
            pushResults.insert("deck", Json{{"operation_id", "deck"}, {"status", "conflict"}, {"tombstone", *parseJson(QString(deckTombstone))}});
        }
        sync();
        const auto conflicts = store->run([](Store &s) { return s.conflicts(account); });
        QStringList kept;
        for (const ConflictRow &conflict : conflicts) {
            QCOMPARE(conflict.kind, QStringLiteral("deleted"));
            kept << conflict.entityType + ":" + conflict.entityId;
            const Json local = *parseJson(conflict.localJson);
            if (conflict.entityType == "card") {
                QCOMPARE(local["fields"]["front"].get<std::string>(), std::string("kept"));
                // The deck's local name, not yet accepted by the server, is what a restore of the
                // card would need.
                QCOMPARE(local["deck"]["name"].get<std::string>(), std::string("Mine"));
            } else {
                QCOMPARE(local["name"].get<std::string>(), std::string("Mine"));
                // When pulled, the card's tombstone came first and its edit is already kept on its
                // own, so the deck's conflict lists no cards. When answered to a push, the deck
                // takes its one edited card along.
                QCOMPARE(local["cards"].size(), std::size_t(pulled ? 0 : 1));
            }
        }
        // Sorted so that the comparison does not depend on the order in which the store returns
        // conflicts.
        kept.sort();
        QCOMPARE(kept, pulled ? QStringList({"card:EDITED", "deck:D1"}) : QStringList({"deck:D1"}));
        // Counts every operation and not just waiting ones: the edits now live in the conflicts
        // alone.
        QCOMPARE(store->run([](Store &s) { return s.outboxOperationIds(account).size(); }), 0);
        // Both cards are gone, the edited one too; its content is in a conflict.
        QVERIFY(store->run([](Store &s) { return s.cardsByDeck(account, "D1"); }).empty());
    }

    // One page with complete, partial and unknown changes. A change the engine cannot use is
    // passed over, and the rest of the page is still stored.
    void tombstonesAndDefaults()
    {
        seed([](Store &s) {
            s.upsertDeck(DeckRow{.accountId = account, .id = "D1", .name = "Deck", .version = 1});
            s.upsertCard(card("C1", 1));
            s.upsertCard(card("C2", 1));
        });
        // In order: a deck's deletion that has to take its cards along, a deletion of a type this
        // client has no table row for, a tombstone without a type, a card with nothing but an id,
        // and an action the engine does not know.
        scripted["sync/pull"].push_back(
            {200, R"({"changes":[)"
                  R"({"action":"delete","tombstone":{"entity_type":"deck","entity_id":"D1","version":2,"operation_id":"o9"}},)"
                  R"({"action":"delete","tombstone":{"entity_type":"note","entity_id":"N1","deleted_at":"2024-04-01T00:00:00Z"}},)"
                  R"({"action":"delete","tombstone":{"entity_id":"X"}},)"
                  R"({"action":"upsert","card":{"id":"NEW"}},)"
                  R"({"action":"rename","card":{"id":"IGNORED"}})"
                  R"(],"has_more":false})"});
        sync();
        QVERIFY(!store->run([](Store &s) { return s.deckById(account, "D1"); }));
        // C1 and C2 had no tombstones of their own; the deck's deletion removed them.
        QVERIFY(store->run([](Store &s) { return s.cardsByDeck(account, "D1"); }).empty());
        const auto fresh = store->run([](Store &s) { return s.cardById(account, "NEW"); });
        QCOMPARE(fresh->cardType, QStringLiteral("basic"));
        // A card that came without a schedule gets that of a card never reviewed, so later code
        // finds complete values.
        QCOMPARE(fresh->schedJson, QStringLiteral(R"({"algorithm":"sm2","interval":0.0,"ease":2.5,"reps":0,"lapses":0})"));
        QVERIFY(!store->run([](Store &s) { return s.cardById(account, "IGNORED"); }));
        const auto tombstones = store->run([](Store &s) {
            std::vector<std::pair<QString, QString>> rows;
            // Reads the table directly to see both columns. Ordered by entity id, D1 comes before
            // N1.
            auto &statement = s.db().prepare("SELECT entity_id, deleted_at FROM tombstones ORDER BY entity_id");
            while (statement.step())
                rows.emplace_back(statement.text(0), statement.text(1));
            // prepare() hands out a reference, so the statement outlives this block; the reset
            // ends its read before others use the database.
            statement.reset();
            return rows;
        });
        // Two of the three: the tombstone for "X" names no entity type and is not recorded.
        QCOMPARE(tombstones.size(), std::size_t(2));
        QCOMPARE(tombstones[0].second, QStringLiteral("2024-05-01T09:30:00.000Z"));  // no deleted_at: now
        QCOMPARE(tombstones[1].first, QStringLiteral("N1"));
    }

    // Each page is stored together with its cursor, so a failure costs only the page it hits.
    void pagesFollowTheCursorAndAFailedPageIsRetriedFromIt()
    {
        scripted["sync/pull"] = {
            {200, R"({"changes":[{"action":"upsert","card":{"id":"A"}}],"next_cursor":"c1","has_more":true})"},
            {500, R"({"error":"boom"})"},
            {200, R"({"changes":[{"action":"upsert","card":{"id":"B"}}],"next_cursor":"c2","has_more":false})"},
        };
        QVERIFY_THROWS_EXCEPTION(ApiException, sync());
        // The first page counts although the run failed: its card is stored and the next run
        // continues after it.
        QCOMPARE(state().cursor, QStringLiteral("c1"));
        // A fixed text is stored rather than the server's own "boom".
        QCOMPARE(state().lastError, QStringLiteral("sync failed"));
        QVERIFY(!state().syncing);
        QVERIFY(store->run([](Store &s) { return s.cardById(account, "A"); }));
        sync();
        const auto pulls = server->requestsTo("sync/pull");
        QCOMPARE(pulls.size(), 3);
        // The first page of a run asks how many card changes there are (for its progress).
        QCOMPARE(pulls[0].query.toString(), QStringLiteral("limit=200&total=1"));
        // The later page of a run leaves `total` out. The new run below asks for it again,
        // although it starts from a stored cursor.
        QCOMPARE(pulls[1].query.toString(), QStringLiteral("cursor=c1&limit=200"));
        QCOMPARE(pulls[2].query.toString(), QStringLiteral("cursor=c1&limit=200&total=1"));
        QCOMPARE(state().cursor, QStringLiteral("c2"));
        // A successful run clears the error of the one before it.
        QCOMPARE(state().lastError, std::nullopt);
    }

    // A server that says there is more without moving its cursor would be asked for the
    // same page for ever; the run fails instead, keeping the pages it stored.
    void aStalledCursorFailsTheRun_data()
    {
        QTest::addColumn<QByteArray>("secondPage");
        QTest::addColumn<int>("pulls");
        // Two pulls in both cases: the good page and the one that does not move. A third request
        // would mean that the engine had asked for the same page again.
        QTest::newRow("same cursor again") << QByteArray(R"({"changes":[],"next_cursor":"c1","has_more":true})") << 2;
        QTest::newRow("no cursor") << QByteArray(R"({"changes":[],"has_more":true})") << 2;
    }

    void aStalledCursorFailsTheRun()
    {
        QFETCH(QByteArray, secondPage);
        QFETCH(int, pulls);
        scripted["sync/pull"] = {
            {200, R"({"changes":[{"action":"upsert","card":{"id":"A"}}],"next_cursor":"c1","has_more":true})"},
            {200, secondPage},
        };
        QVERIFY_THROWS_EXCEPTION(FormatFailure, sync());
        QCOMPARE(server->requestsTo("sync/pull").size(), pulls);
        // The cursor of the stored page stays, so the next run starts after "A" and not from the
        // beginning.
        QCOMPARE(state().cursor, QStringLiteral("c1"));
        QVERIFY(store->run([](Store &s) { return s.cardById(account, "A"); }));
        // The failed run does not block the next one.
        sync();
        QCOMPARE(state().cursor, QStringLiteral("end"));
    }

    // A pull of more than a page tells how far it is when the server says how many card
    // changes wait: each page adds its card changes (a deck counts none), changes that came
    // meanwhile raise the total, and the end is told however the pull ended. A short pull,
    // or a server that does not count, tells nothing.
    void aLongPullTellsItsProgress()
    {
        // Builds a page with the cards C(first) to C(first + count - 1), ending at the cursor
        // first + count. The page that starts at 0 also has a deck, so page(0, 200, ...) holds 201
        // changes of which 200 may be counted.
        const auto page = [](int first, int count, bool more, std::optional<int> total) {
            Json changes = Json::array();
            if (first == 0)
                changes.push_back(Json{{"action", "upsert"}, {"deck", {{"id", "D1"}, {"name", "Words"}}}});
            for (int i = first; i < first + count; ++i)
                changes.push_back(Json{{"action", "upsert"}, {"card", {{"id", "C" + std::to_string(i)}}}});
            Json json{{"changes", changes}, {"next_cursor", std::to_string(first + count)}, {"has_more", more}};
            // Leaving the key out altogether stands for a server that does not count.
            if (total)
                json["total"] = *total;
            return QByteArray::fromStdString(json.dump());
        };
        std::vector<std::pair<std::int64_t, std::int64_t>> heard;
        engine->setPullProgress([&](std::int64_t pulled, std::int64_t total) { heard.emplace_back(pulled, total); });
        // 200 of 450, then 400 of 450: the 999 on the second page is ignored, as the total was
        // asked for with the first page only. The last 60 cards make 460, more than announced, so
        // the total is raised to 460.
        scripted["sync/pull"] = {{200, page(0, 200, true, 450)}, {200, page(200, 200, true, 999)},
                                 {200, page(400, 60, false, std::nullopt)}};
        sync();
        // Then (0, 0): the pull is over, though the run goes on with the review log.
        QCOMPARE(heard,
                 (std::vector<std::pair<std::int64_t, std::int64_t>>{{200, 450}, {400, 450}, {460, 460}, {0, 0}}));
        QCOMPARE(store->run([](Store &s) { return s.cardById(account, "C459"); })->id, QStringLiteral("C459"));
        // A pull that fails half-way is over too.
        heard.clear();
        scripted["sync/pull"] = {{200, page(0, 200, true, 450)}, {500, R"({"error":"boom"})"}};
        QVERIFY_THROWS_EXCEPTION(ApiException, sync());
        // The closing (0, 0) comes on failure too, so a progress display is not left standing at
        // 200 of 450.
        QCOMPARE(heard, (std::vector<std::pair<std::int64_t, std::int64_t>>{{200, 450}, {0, 0}}));

        // The two quiet cases: a single page, even with a total, and two pages without one.
        for (const auto &pages : {std::deque<Scripted>{{200, page(0, 5, false, 5)}},
                                  std::deque<Scripted>{{200, page(0, 200, true, std::nullopt)},
                                                       {200, page(200, 10, false, std::nullopt)}}}) {
            heard.clear();
            scripted["sync/pull"] = pages;
            sync();
            QVERIFY(heard.empty());
        }
    }

    // The account's review log comes after the changes, from its own cursor, a page per
    // transaction: a page that cannot be read leaves the cursor where it was, and a review
    // already stored as the server has it is not stored again.
    void theReviewLogIsPulledFromItsOwnCursor()
    {
        const QByteArray firstPage = R"({"reviews":[)"
            R"({"operation_id":"r1","card_id":"C1","deck_id":"D1","rating":3,"reviewed_at":"2024-04-30T10:00:00.000Z",)"
            R"("elapsed_days":null,"previous_interval":0.0,"algorithm":"sm2"}],"next_cursor":"1","has_more":true})";
        // Used up over three runs: the first takes the good page and the unreadable one, the
        // second takes r2, and the third finds nothing new.
        scripted["reviews/log"] = {
            {200, firstPage},
            {200, R"({"reviews":[{"operation_id":7}],"next_cursor":"2","has_more":false})"},
            {200, R"({"reviews":[{"operation_id":"r2","card_id":"C1","deck_id":"D1","rating":1,)"
                  R"("reviewed_at":"2024-05-01T09:00:00.000Z","elapsed_days":0.96,"previous_interval":1.0,)"
                  R"("algorithm":"sm2"}],"next_cursor":"2","has_more":false})"},
            {200, R"({"reviews":[],"next_cursor":"2","has_more":false})"},
        };
        QVERIFY_THROWS_EXCEPTION(FormatFailure, sync());
        // The cursor of the good page is stored, and the unreadable page did not move it to "2".
        QCOMPARE(state().reviewCursor, QStringLiteral("1"));
        // The changes were pulled and stored before the log failed, so their cursor has advanced
        // on its own.
        QCOMPARE(state().cursor, QStringLiteral("end"));
        sync();
        sync();
        const auto pulls = server->requestsTo("reviews/log");
        QCOMPARE(pulls.size(), 4);
        QCOMPARE(pulls[0].query.toString(), QStringLiteral("limit=1000"));
        // The page that could not be read is asked for again from cursor 1.
        QCOMPARE(pulls[2].query.toString(), QStringLiteral("cursor=1&limit=1000"));
        QCOMPARE(pulls[3].query.toString(), QStringLiteral("cursor=2&limit=1000"));
        const auto log = store->run([](Store &s) { return s.reviewLog(account); });
        QCOMPARE(log.size(), std::size_t(2));
        // The elapsed time is stored as the server gave it: from 04-30 10:00 to 05-01 09:00 are 23
        // hours, about 0.96 days.
        QCOMPARE(log[1], (protocol::ReviewLogEntry{"r2", "C1", "D1", 1, "2024-05-01T09:00:00.000Z", 0.96, 1.0, "sm2"}));
        QCOMPARE(state().reviewCursor, QStringLiteral("2"));

        // A server from before the log has none: the run stands; any other failure fails it.
        scripted["reviews/log"] = {{404, R"({"error":"not found"})"}, {500, R"({"error":"boom"})"}};
        sync();
        QCOMPARE(state().lastError, std::nullopt);
        QVERIFY_THROWS_EXCEPTION(ApiException, sync());
        QCOMPARE(state().reviewCursor, QStringLiteral("2"));
    }

    // The engine goes away while its run waits for the database: the run ends there.
    void anEngineDestroyedMidRunIsLeftAlone()
    {
        // observe() instead of await(), because the run must still be open when the engine is
        // destroyed in the next statement.
        auto outcome = test::observe(engine->sync(account));
        engine.reset();
        QVERIFY(test::waitForEnd(outcome));
        // The caller is told of the end in a form of its own, neither success nor a server error,
        // and is not left waiting for ever.
        QCOMPARE(outcome->ended, QString("gone"));
    }

    void aMalformedSnapshotRollsBackItsPage()
    {
        // The next page is already on its way while this one is stored; it is dropped.
        scripted["sync/pull"] = {
            {200, R"({"changes":[{"action":"upsert","card":{"id":"OK"}},{"action":"upsert","card":{"id":7}}],"next_cursor":"c1","has_more":true})"},
            {200, R"({"changes":[{"action":"upsert","card":{"id":"LATER"}}],"next_cursor":"c2","has_more":false})"},
        };
        QVERIFY_THROWS_EXCEPTION(FormatFailure, sync());
        // "OK" was readable by itself, but it shares a page, and so a transaction, with the broken
        // card.
        QVERIFY(!store->run([](Store &s) { return s.cardById(account, "OK"); }));
        QVERIFY(!store->run([](Store &s) { return s.cardById(account, "LATER"); }));
        // The cursor is still empty, so the next run asks for this page again from the start.
        QCOMPARE(state().cursor, QString());
    }

    // How a review is sent again after a 409: the engine asks for a preview, and if the card's
    // version there is newer than the one it sent, it submits the review against that version.
    void reviewsResolveVersionConflicts_data()
    {
        QTest::addColumn<int>("attemptsBefore");
        QTest::addColumn<QList<int>>("submitStatuses");
        QTest::addColumn<QList<QByteArray>>("previews");
        QTest::addColumn<QString>("finalStatus");
        QTest::addColumn<int>("finalAttempts");
        QTest::addColumn<QList<int>>("versionsSent");
        // Sent against version 1 and refused; the preview says 3, so it goes again against 3 and
        // is accepted. The stored number of attempts stays 0.
        QTest::newRow("409, newer version, accepted")
            << 0 << QList<int>{409, 200} << QList<QByteArray>{R"({"card_version":3})"} << "accepted" << 0 << QList<int>{1, 3};
        // The preview gives the version just sent, so a second submission would fail in the same
        // way. The review waits for a later run with one attempt counted.
        QTest::newRow("409 without a newer version")
            << 0 << QList<int>{409} << QList<QByteArray>{R"({"card_version":1})"} << "retryable" << 1 << QList<int>{1};
        // Versions 1, 2 and 3 are sent. The last preview offers 4, but the run stops there. One
        // attempt from before and three refusals make 4.
        QTest::newRow("three submissions at most")
            << 1 << QList<int>{409, 409, 409}
            << QList<QByteArray>{R"({"card_version":2})", R"({"card_version":3})", R"({"card_version":4})"}
            << "retryable" << 4 << QList<int>{1, 2, 3};
        // The fifth refusal ends it: 4 before and 1 now make 5, and the status becomes conflict,
        // so the review no longer waits to be sent.
        QTest::newRow("fifth 409") << 4 << QList<int>{409} << QList<QByteArray>() << "conflict" << 5 << QList<int>{1};
        // A 404 is final and a 503 is temporary; neither adds to the attempts, which count version
        // conflicts here.
        QTest::newRow("404") << 2 << QList<int>{404} << QList<QByteArray>() << "rejected" << 2 << QList<int>{1};
        QTest::newRow("503") << 0 << QList<int>{503} << QList<QByteArray>() << "retryable" << 0 << QList<int>{1};
    }

    void reviewsResolveVersionConflicts()
    {
        QFETCH(int, attemptsBefore);
        QFETCH(QList<int>, submitStatuses);
        QFETCH(QList<QByteArray>, previews);
        QFETCH(QString, finalStatus);
        QFETCH(int, finalAttempts);
        QFETCH(QList<int>, versionsSent);
        seed([attemptsBefore](Store &s) {
            s.upsertCard(card("C1", 1));
            s.insertReviewOp(ReviewOpRow{.accountId = account, .operationId = "r1", .deviceId = "dev", .cardId = "C1",
                                         .deckId = "D1", .rating = 3, .reviewedAt = "2024-05-01T09:10:00.000Z",
                                         .baseCardVersion = 1, .status = "pending", .beforeJson = "{}",
                                         .afterJson = "{}", .attempts = attemptsBefore});
        });
        // Queues one answer for each expected submission. The accepting one moves the card to
        // version 4, a number no preview offers in that case, so the check below can only pass
        // with the answer's card.
        for (int status : submitStatuses)
            scripted["reviews/submit"].push_back(
                {status, status == 200 ? QByteArray(R"({"card":{"id":"C1","deck_id":"D1","version":4,"due":"2024-05-02T09:10:00.000Z"}})")
                                       : QByteArray(R"({"error":"no"})")});
        for (const QByteArray &preview : previews)
            scripted["reviews/preview"].push_back({200, preview});
        sync();  // per-review failures never fail the run

        const auto submits = server->requestsTo("reviews/submit");
        // Checks the number first, so that the loop below does not read past the end of
        // `versionsSent`.
        QCOMPARE(submits.size(), versionsSent.size());
        for (qsizetype i = 0; i < submits.size(); ++i)
            QCOMPARE(body(submits[i])["card_version"].get<int>(), versionsSent[i]);
        // The first body is compared as a whole: it shows which keys are sent and in which order,
        // and that the time of the review is the stored one, not the time of sending.
        QCOMPARE(body(submits[0]).dump(),
                 std::string(R"({"operation_id":"r1","device_id":"dev","card_id":"C1","card_version":1,"rating":3,)"
                             R"("reviewed_at":"2024-05-01T09:10:00.000Z"})"));
        const auto review = store->run([](Store &s) {
            auto &statement = s.db().prepare("SELECT status, attempts FROM review_ops WHERE operation_id = 'r1'");
            statement.step();
            // Both values are copied out before the reset ends the read.
            auto row = std::pair(statement.text(0), statement.integer(1));
            statement.reset();
            return row;
        });
        QCOMPARE(review.first, finalStatus);
        QCOMPARE(review.second, finalAttempts);
        if (finalStatus == QLatin1String("accepted"))
            QCOMPARE(store->run([](Store &s) { return s.cardById(account, "C1"); })->version, 4);
        QCOMPARE(state().lastError, std::nullopt);
    }

    void undoingARating_data()
    {
        QTest::addColumn<QString>("status");         // of the review operation; empty: none stored
        QTest::addColumn<QString>("cardNow");        // "rated", "elsewhere" (another schedule), "deleted"
        QTest::addColumn<QList<int>>("revertAnswers");
        QTest::addColumn<QString>("outcome");        // the last attempt's, or "failed"
        QTest::addColumn<int>("attempts");
        QTest::addColumn<bool>("undone");
        const QList<int> none;
        // A review that was never sent is unknown to the server, so the undo makes no request; the
        // empty list of answers would not provide for one.
        QTest::newRow("never sent: here alone") << "pending" << "rated" << none << "undone" << 1 << true;
        // The card no longer has the schedule this rating gave it, so putting the old one back
        // would wipe out the other review.
        QTest::newRow("never sent, reviewed elsewhere since") << "pending" << "elsewhere" << none << "changedSince" << 1 << false;
        QTest::newRow("never sent, card deleted since") << "pending" << "deleted" << none << "cardDeleted" << 1 << false;
        QTest::newRow("synced: reverted by the server") << "accepted" << "rated" << QList<int>{200} << "undone" << 1 << true;
        // Once the server may know the review, the server decides: 409 means that the card was
        // changed since, and 404 that it is gone.
        QTest::newRow("synced, reviewed elsewhere since") << "accepted" << "rated" << QList<int>{409} << "changedSince" << 1 << false;
        QTest::newRow("synced, card deleted on the server") << "accepted" << "rated" << QList<int>{404} << "cardDeleted" << 1 << false;
        // "retryable" means that it was sent at least once. The server may have stored it even
        // though no answer arrived, so the undo has to ask.
        QTest::newRow("sent, answer lost") << "retryable" << "rated" << QList<int>{200} << "undone" << 1 << true;
        // The failed first try must leave everything in place, or the second would have nothing to
        // undo.
        QTest::newRow("revert failed, sent again") << "accepted" << "rated" << QList<int>{503, 200} << "undone" << 2 << true;
        QTest::newRow("server unreachable after sync") << "accepted" << "rated" << QList<int>{503} << "failed" << 1 << false;
        // Nothing is left to undo, and that counts as success. The last column is false because
        // the rating's schedule is still on the card; the checks for a restored card do not apply.
        QTest::newRow("taken back already, the log said so") << "" << "rated" << none << "undone" << 1 << false;
    }

    void undoingARating()
    {
        QFETCH(QString, status);
        QFETCH(QString, cardNow);
        QFETCH(QList<int>, revertAnswers);
        QFETCH(QString, outcome);
        QFETCH(int, attempts);
        QFETCH(bool, undone);
        seed([&](Store &s) {
            storeRating(s, "r1", status.isEmpty() ? QStringLiteral("pending") : status);
            if (status.isEmpty()) {
                // Operation and history row are both removed, as after a removal told by the log,
                // while the card itself stays as rated.
                s.deleteReviewOp(account, "r1");
                s.removeReviews(account, {"r1"});
            }
            // Only the schedule changes. Version and content stay, so the undo has to notice the
            // other review by the schedule.
            if (cardNow == QLatin1String("elsewhere"))
                s.upsertCard(s.cardById(account, "C1")->copyWith({.schedJson = stateElsewhere}));
            if (cardNow == QLatin1String("deleted"))
                s.deleteCardRow(account, "C1");
        });
        std::deque<int> answers(revertAnswers.begin(), revertAnswers.end());
        // Replaces the default server for the undo: any request other than a revert fails the
        // test, which proves that local undos send nothing.
        server->setHandler([&](const test::HttpRequest &request, std::shared_ptr<test::HttpResponder> responder) {
            QCOMPARE(request.path, QStringLiteral("/v1/reviews/revert"));
            const int answer = answers.front();
            answers.pop_front();
            // The due date here, 08:00, differs on purpose from the 09:00 passed to undoReview(),
            // so the checks can tell whether the card came from the server or was restored here.
            if (answer == 200)
                responder->send(200, R"({"card":{"id":"C1","deck_id":"D1","version":2,"fields":{"front":"a","back":"b"},)"
                                     R"("sched":{"algorithm":"sm2","interval":0.0,"ease":2.5,"reps":0,"lapses":0},)"
                                     R"("due":"2024-05-01T08:00:00.000Z"}})");
            else
                responder->send(answer, R"({"error":"no"})");
        });

        QString ended;
        for (int attempt = 0; attempt < attempts; ++attempt) {
            try {
                // The last argument is the due date before the rating, needed for an undo without
                // the server.
                const SyncEngine::ReviewUndo result = await(engine->undoReview(account, "r1", "2024-05-01T09:00:00.000Z"));
                ended = nameOf(result);
            } catch (const ServerCallFailure &) {
                // Kept as text and the loop goes on, so that `ended` tells how the last attempt
                // ended.
                ended = QStringLiteral("failed");
            }
        }
        QCOMPARE(ended, outcome);
        // Every prepared answer was used, so the engine asked the server as often as expected and
        // no less.
        QVERIFY(answers.empty());
        // A revert names the review and its card, the same each time it is sent.
        for (const test::HttpRequest &request : server->requestsTo("reviews/revert"))
            QCOMPARE(body(request).dump(), std::string(R"({"operation_id":"r1","card_id":"C1"})"));

        const auto op = store->run([](Store &s) { return s.reviewOpById(account, "r1"); });
        const auto log = store->run([](Store &s) { return s.reviewLog(account); });
        const auto stored = store->run([](Store &s) { return s.cardById(account, "C1"); });
        if (undone) {
            // Here alone: the schedule the operation kept and the due before; by the server:
            // the card it answers.
            const bool here = status == QLatin1String("pending");
            // Operation and history row go together; a leftover operation would be sent by a later
            // run.
            QVERIFY(!op);
            QVERIFY(log.empty());
            QCOMPARE(stored->schedJson, stateBefore);
            QCOMPARE(stored->due, here ? QStringLiteral("2024-05-01T09:00:00.000Z") : QStringLiteral("2024-05-01T08:00:00.000Z"));
            // An undo made here alone leaves version 1, since the server never saw a change; a
            // revert brings the server's new version 2.
            QCOMPARE(stored->version, here ? 1 : 2);
        } else if (!status.isEmpty()) {
            // An undo that was refused or failed leaves the operation, the history and the card's
            // schedule as they were.
            QCOMPARE(op->status, status);
            QCOMPARE(log.size(), std::size_t(1));
            if (stored)
                QCOMPARE(stored->schedJson, cardNow == QLatin1String("elsewhere") ? stateElsewhere : stateAfter);
        }
        // What stays is sent as usual; what was undone never is.
        server->setHandler([](const test::HttpRequest &, std::shared_ptr<test::HttpResponder> responder) {
            // One body that serves as an empty page for both the pull and the review log.
            responder->send(200, R"({"changes":[],"reviews":[],"next_cursor":"0","has_more":false})");
        });
        sync();
        // A review still pending or retryable is submitted once. An accepted one is not sent
        // again, and an undone one no longer exists.
        QCOMPARE(server->requestsTo("reviews/submit").size(),
                 !undone && (status == QLatin1String("pending") || status == QLatin1String("retryable")) ? 1 : 0);
    }

    // A submission that ended without a readable answer may have been stored by the server:
    // its undo asks the server.
    void aReviewSentWithoutAnAnswerIsUndoneByTheServer()
    {
        seed([](Store &s) { storeRating(s, "r1", "pending"); });
        // Status 200 with a body that is not JSON: the server may well have stored the review, but
        // the engine cannot know.
        scripted["reviews/submit"] = {{200, "not an answer"}};
        scripted["reviews/revert"] = {{200, R"({"card":{"id":"C1","deck_id":"D1","version":2,"sched":{"algorithm":"sm2","interval":0.0,"ease":2.5,"reps":0,"lapses":0},"due":"2024-05-01T08:00:00.000Z"}})"}};
        // Unlike a refusal by status, an unreadable answer fails the whole run.
        QVERIFY_THROWS_EXCEPTION(FormatFailure, sync());
        // The review was seeded as pending. If it still counted as never sent, the undo would be
        // made here alone, without a revert request.
        QCOMPARE(await(engine->undoReview(account, "r1", "2024-05-01T09:00:00.000Z")), SyncEngine::ReviewUndo::undone);
        QCOMPARE(server->requestsTo("reviews/revert").size(), 1);
        QCOMPARE(store->run([](Store &s) { return s.cardById(account, "C1"); })->version, 2);
    }

    // A review on its way is undone once its answer is in, by the server; one read by a run
    // but not sent yet is never sent once undone here.
    void anUndoMeetsTheReviewsOnTheirWay()
    {
        seed([](Store &s) {
            storeRating(s, "r1", "pending");
            // A second rated card whose review the run reads together with r1 but has not sent
            // yet.
            CardRow other = card("C2", 1);
            other.schedJson = stateAfter;
            s.upsertCard(other);
            s.insertReviewOp(ReviewOpRow{.accountId = account, .operationId = "r2", .deviceId = "dev", .cardId = "C2",
                                         .deckId = "D1", .rating = 3, .reviewedAt = "2024-05-01T09:20:00.000Z",
                                         .baseCardVersion = 1, .status = "pending", .beforeJson = stateBefore,
                                         .afterJson = stateAfter, .attempts = 0});
        });
        std::shared_ptr<test::HttpResponder> heldSubmit;
        // Keeps the answer to a submission back until the test releases it, so that the undos fall
        // into the time between request and answer.
        server->setHandler([&](const test::HttpRequest &request, std::shared_ptr<test::HttpResponder> responder) {
            const QString path = request.path.mid(4);
            if (path == QLatin1String("reviews/submit"))
                heldSubmit = responder;
            else if (path == QLatin1String("reviews/revert"))
                responder->send(200, R"({"card":{"id":"C1","deck_id":"D1","version":3,"fields":{"front":"a","back":"b"},)"
                                     R"("sched":{"algorithm":"sm2","interval":0.0,"ease":2.5,"reps":0,"lapses":0},)"
                                     R"("due":"2024-05-01T09:00:00.000Z"}})");
            else
                responder->send(200, R"({"changes":[],"reviews":[],"next_cursor":"0","has_more":false})");
        });
        auto run = test::observe(engine->sync(account));
        // Runs the event loop until the submission has reached the server; from here on r1 is on
        // its way.
        QTRY_VERIFY(heldSubmit);
        QCOMPARE(body(server->requestsTo("reviews/submit")[0])["operation_id"].get<std::string>(), std::string("r1"));

        // Observed and not awaited: this undo cannot finish until the held answer is sent, so
        // waiting for it here would block the test.
        auto onItsWay = test::observe(engine->undoReview(account, "r1", "2024-05-01T09:00:00.000Z"));
        auto readNotSent = engine->undoReview(account, "r2", "2024-05-01T09:00:00.000Z");
        // The undo of r2 is done at once, although the run is still busy with r1.
        QCOMPARE(await(std::move(readNotSent)), SyncEngine::ReviewUndo::undone);
        // Gives a premature revert time to show up before the next two checks look for one.
        QTest::qWait(50);
        QVERIFY(onItsWay->ended.isEmpty());
        QVERIFY(server->requestsTo("reviews/revert").isEmpty());

        // The submission is accepted with version 2; only now may the undo of r1 ask the server to
        // revert it.
        heldSubmit->send(200, R"({"card":{"id":"C1","deck_id":"D1","version":2,"fields":{"front":"a","back":"b"},)"
                              R"("sched":{"algorithm":"sm2","interval":1.0,"ease":2.5,"reps":1,"lapses":0},)"
                              R"("due":"2024-05-02T09:10:00.000Z"}})");
        QVERIFY(test::waitForEnd(onItsWay));
        QCOMPARE(onItsWay->ended, QStringLiteral("done"));
        QVERIFY(test::waitForEnd(run));
        QCOMPARE(server->requestsTo("reviews/revert").size(), 1);
        // Only r1 was submitted: the run checked r2 again before sending it and found it gone.
        QCOMPARE(server->requestsTo("reviews/submit").size(), 1);
        QVERIFY(!store->run([](Store &s) { return s.reviewOpById(account, "r1"); }));
        QVERIFY(!store->run([](Store &s) { return s.reviewOpById(account, "r2"); }));
        // Version 1 was stored, 2 came with the submission and 3 with the revert, so the revert
        // was stored last.
        QCOMPARE(store->run([](Store &s) { return s.cardById(account, "C1"); })->version, 3);
        QCOMPARE(store->run([](Store &s) { return s.cardById(account, "C2"); })->schedJson, stateBefore);
    }

    // An undo, on another device or here with its answer lost, reaches this device's history
    // by the review log; a review of its own taken back is not sent or kept any more.
    void reviewsRemovedFromTheLogLeaveTheHistory()
    {
        seed([](Store &s) { storeRating(s, "r1", "retryable"); });
        // The log adds one review and takes back two. "never-here" is unknown to this device and
        // must not disturb the others.
        scripted["reviews/log"] = {
            {200, R"({"reviews":[{"operation_id":"r2","card_id":"C1","deck_id":"D1","rating":3,"reviewed_at":"2024-05-01T10:00:00.000Z"}],)"
                  R"("removed":["r1","never-here"],"next_cursor":"9","has_more":false})"}};
        sync();
        const auto log = store->run([](Store &s) { return s.reviewLog(account); });
        // The new review is stored, and r1, rated here, has left the history.
        QCOMPARE(log.size(), std::size_t(1));
        QCOMPARE(log[0].operationId, QStringLiteral("r2"));
        QCOMPARE(state().reviewCursor, QStringLiteral("9"));
        // The operation goes as well, or a later run would send a review that was taken back.
        QVERIFY(!store->run([](Store &s) { return s.reviewOpById(account, "r1"); }));
    }

    // Two runs at once would read the same outbox and the same cursor; the second has to start
    // from what the first has stored.
    void runsNeverOverlap()
    {
        std::shared_ptr<test::HttpResponder> held;
        server->setHandler([&](const test::HttpRequest &, std::shared_ptr<test::HttpResponder> responder) {
            // Holds only the first request. The outbox is empty, so this is the first run's pull
            // and not a push.
            if (!held) {
                held = responder;
                return;
            }
            responder->send(200, R"({"changes":[],"has_more":false})");
        });
        auto first = engine->sync(account);
        auto second = engine->sync(account);
        QTRY_VERIFY(held);
        // Time in which a second run that did not wait would send its own request.
        QTest::qWait(50);
        QCOMPARE(server->requests().size(), 1);  // the second run waits for the first
        held->send(200, R"({"changes":[],"next_cursor":"one","has_more":false})");
        await(std::move(first));
        await(std::move(second));
        const auto pulls = server->requestsTo("sync/pull");
        QCOMPARE(pulls.size(), 2);
        // The cursor "one" comes from the held answer, so the second run read the state after the
        // first had stored its page.
        QCOMPARE(pulls[1].query.queryItemValue("cursor"), QStringLiteral("one"));
    }

    // Elements that are not strings are taken as their JSON text, so 2 gives "2". Broken JSON and
    // a value that is no array give an empty list, which means that the operation waits for
    // nothing.
    void outboxDependencies()
    {
        QCOMPARE(rowcodec::decodeDependencies(R"(["a", 2, null])"), (QStringList{"a", "2", "null"}));
        QCOMPARE(rowcodec::decodeDependencies("{"), QStringList());
        QCOMPARE(rowcodec::decodeDependencies(R"({"a":1})"), QStringList());
    }
};

// Runs with an event loop, which the fake server and the engine need, but without a display. The
// moc file is included after it because the class with Q_OBJECT is declared in this source and not
// in a header.
QTEST_GUILESS_MAIN(SyncEngineTest)
#include "test_sync_engine.moc"
