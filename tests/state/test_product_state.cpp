/*
 * Runs a whole ProductState, with its library, review session, status and conflict list, over a
 * test database and a scripted HTTP server. The server's handler answers from the fixture's
 * fields, so a test steers it by setting them before the request goes out. A test usually seeds
 * rows straight into the database, activates the account, acts through the product and then checks
 * models, signals and rows. Database deliveries and requests finish in their own time: expected
 * results are polled with the QTRY macros, and a short qWait gives unwanted ones the chance to
 * show up.
 */
#include "api/api_client.h"
#include "repository/repository.h"
#include "state/product_state.h"
#include "sync/retry_timer.h"

#include "await.h"
#include "fake_http_server.h"
#include "memory_platform.h"
#include "store_fixture.h"

#include <QSignalSpy>
#include <QTest>

#include <deque>

using namespace mnemara;
using test::await;

namespace {

// Seeded rows and activate() have to name the same account, or the product would not find the
// rows.
const QString account = QStringLiteral("me");

// Retries never fire by themselves here.
class IdleTimer final : public RetryTimer {
public:
    // The callback is dropped, so a failed request is not repeated behind a test's back and
    // request counts stay predictable.
    void start(std::chrono::milliseconds, std::function<void()>) override {}
    void cancel() override {}
    bool pending() const override { return false; }
};

// A card that fell due the given number of minutes ago. The same stamp serves as creation and
// update time, so a larger number means earlier in a review session but further down in a card
// list, which shows the newest first. The id is also the front text.
CardRow dueCard(const QString &id, const QString &deckId, int minutesAgo, QString sched = QStringLiteral("{}"))
{
    const QString stamp = QDateTime::currentDateTimeUtc().addSecs(-60 * minutesAgo).toString(Qt::ISODateWithMs);
    return CardRow{.accountId = account,
                   .id = id,
                   .deckId = deckId,
                   .cardType = QStringLiteral("basic"),
                   .fieldsJson = QStringLiteral(R"({"front":"%1","back":"b"})").arg(id),
                   .tagsJson = QStringLiteral("[]"),
                   .version = 1,
                   .schedJson = std::move(sched),
                   .due = stamp,
                   .createdAt = stamp,
                   .updatedAt = stamp};
}

DeckRow deck(const QString &id, const QString &name, const QString &language = {})
{
    return DeckRow{.accountId = account, .id = id, .name = name, .language = language, .version = 1,
                   .createdAt = "t", .updatedAt = "t"};
}

// Intervals are rating times 100 times scale: four entries give 100, 200, 300 and 400 days, and
// scale 2 gives 200 to 800. Fewer than four entries make an incomplete answer.
QByteArray previewAnswer(const QString &cardId, int entries, double scale = 1.0)
{
    Json list = Json::array();
    for (int rating = 1; rating <= entries; ++rating)
        list.push_back(Json{{"rating", rating}, {"interval_days", rating * 100.0 * scale}});
    return dumpJson(Json{{"card_id", toStd(cardId)}, {"card_version", 1}, {"previews", list}});
}

} // namespace

// The fixture behind all tests: QTest runs them on one object, so init() has to reset every field
// that steers the server.
class ProductStateTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::FakeHttpServer> server;
    // Owns the database that the product works on; run() gives a test direct access to the same
    // rows.
    std::unique_ptr<test::StoreFixture> store;
    std::unique_ptr<ProductState> product;
    // Preview answers by card id: the number of entries; absent cards answer 404. A card
    // listed in `heldPreviews` waits until the test releases it.
    QHash<QString, int> previewEntries;
    QSet<QString> heldPreviews;
    // Requests parked by card id until release() answers them.
    QHash<QString, std::shared_ptr<test::HttpResponder>> held;
    // The pull that is waiting for its answer; a test polls it to learn that a sync is under way.
    std::shared_ptr<test::HttpResponder> heldPull;
    bool holdPulls = false;
    // When set, every pushed operation is answered "conflict" with this card.
    std::optional<Json> conflictingCard;
    // Answers to reviews/submit and reviews/revert by status, in order (then 404); 200
    // answers with the card named in the request, at version 2 (submit) or 3 (revert).
    std::deque<int> submitAnswers;
    std::deque<int> revertAnswers;

    // Writes past the product, so it also plays the part of a sync or another device that changes
    // rows while the product is active.
    void seed(std::function<void(Store &)> work) { store->run(std::move(work)); }

    // The decks arrive after activate() has ended, and tests call deckById() right away, so the
    // wait is part of activating.
    void activate()
    {
        await(product->activate(account));
        QVERIFY(QTest::qWaitFor([&] { return product->library()->decksLoaded(); }));
    }

    // Waits until the request has come in, since there is nothing to answer before that. Scale 2
    // gives 200, 400, 600 and 800, which cannot be confused with the handler's own answers.
    void release(const QString &cardId)
    {
        QVERIFY(QTest::qWaitFor([&] { return held.contains(cardId); }));
        held.take(cardId)->send(200, previewAnswer(cardId, 4, 2.0));
    }

private Q_SLOTS:
    void init()
    {
        server = std::make_unique<test::FakeHttpServer>();
        store = std::make_unique<test::StoreFixture>();
        previewEntries.clear();
        heldPreviews.clear();
        held.clear();
        heldPull.reset();
        holdPulls = false;
        conflictingCard.reset();
        submitAnswers.clear();
        revertAnswers.clear();
        // Runs for each request and reads the fields at that moment, so changing them between two
        // steps of a test changes the next answer.
        server->setHandler([this](const test::HttpRequest &request, std::shared_ptr<test::HttpResponder> responder) {
            // Drops the four characters of the prefix: "/v1/sync/pull" becomes "sync/pull".
            const QString path = request.path.mid(4);
            if (path == QLatin1String("reviews/log")) {
                responder->send(200, R"({"reviews":[],"next_cursor":"0","has_more":false})");
            } else if (path == QLatin1String("sync/pull")) {
                // A held pull gets no answer at all, which keeps the sync running until the test
                // sends one.
                if (holdPulls)
                    heldPull = responder;
                else
                    responder->send(200, R"({"changes":[],"next_cursor":"c","has_more":false})");
            } else if (path == QLatin1String("sync/push")) {
                // Without a conflicting card the list stays empty. No operation is then reported
                // as settled, so pushed changes remain unsynced.
                Json results = Json::array();
                const Json sent = parseJson(request.body).value_or(Json::object());
                if (conflictingCard)
                    for (const Json &op : sent["ops"])
                        results.push_back(Json{{"operation_id", op["operation_id"]}, {"status", "conflict"}, {"card", *conflictingCard}});
                responder->send(200, dumpJson(Json{{"results", results}}));
            } else if (path == QLatin1String("reviews/submit") || path == QLatin1String("reviews/revert")) {
                // Submit and revert differ only in their queue and in the version they answer
                // with.
                std::deque<int> &answers = path == QLatin1String("reviews/submit") ? submitAnswers : revertAnswers;
                const int status = answers.empty() ? 404 : answers.front();
                if (!answers.empty())
                    answers.pop_front();
                const Json sent = parseJson(request.body).value_or(Json::object());
                // The version tells a test whose copy of the card was stored: 1 is the seeded row,
                // 2 came from a submit and 3 from a revert.
                const Json card{{"id", sent.value("card_id", "")}, {"deck_id", "d1"},
                                {"version", path == QLatin1String("reviews/submit") ? 2 : 3},
                                {"fields", {{"front", "x"}, {"back", "y"}}}, {"sched", Json::object()},
                                {"due", "2000-01-01T00:00:00.000Z"}};
                responder->send(status, status == 200 ? dumpJson(Json{{"card", card}}) : QByteArray(R"({"error":"no"})"));
            } else if (path == QLatin1String("reviews/preview")) {
                const QString card = request.query.queryItemValue(QStringLiteral("card_id"));
                // Held cards are looked up first, so a card in both collections waits.
                if (heldPreviews.contains(card))
                    held.insert(card, responder);
                else if (previewEntries.contains(card))
                    responder->send(200, previewAnswer(card, previewEntries.value(card)));
                else
                    responder->send(404, R"({"error":"no"})");
            } else {
                responder->send(404, R"({"error":"no"})");
            }
        });
        ProductState::Services services;
        services.api = std::make_shared<ApiClient>(server->baseUrl(), std::make_shared<test::MemorySecureStore>(),
                                                   std::make_shared<test::ManualClock>(QDateTime::currentDateTimeUtc()));
        services.database = store->database;
        // The lambda captures nothing, which matters for a coroutine: captures live in the lambda
        // object and not in the coroutine's frame.
        services.deviceId = []() -> QCoro::Task<QString> { co_return QStringLiteral("device-1"); };
        services.profile = [] { return SchedulerProfile{}; };
        services.uuids = std::make_shared<test::CountingUuidSource>();
        services.retryTimer = std::make_unique<IdleTimer>();
        // Built last, because it takes over the services that point to the server and the
        // database.
        product = std::make_unique<ProductState>(std::move(services));
    }

    void cleanup()
    {
        // The product goes first, while the database and the server it uses still exist.
        product.reset();
        store.reset();
        server.reset();
    }

    // A run that keeps a conflict announces it once; the conflict is listed with what
    // differs (also after a restart: it is read from the file), counts among the changes
    // that exist on this device only, and Keep other ends it.
    void keptConflictsAreAnnouncedListedAndSettled()
    {
        // The state after an edit made offline: the card already has the new text, and an
        // operation based on version 1 waits to be pushed.
        seed([](Store &s) {
            s.upsertDeck(deck("d1", "Food"));
            CardRow apple = dueCard("apple", "d1", 5);
            apple.fieldsJson = R"json({"front":"la manzana","back":"the apple (desktop edit)"})json";
            s.upsertCard(apple);
            s.insertOutbox(OutboxRow{.accountId = account, .operationId = "edit", .deviceId = "device-1",
                                     .clientSequence = 1, .entityType = "card", .entityId = "apple",
                                     .action = "upsert", .baseVersion = 1,
                                     .payloadJson = R"json({"deck_id":"d1","card_type":"basic","fields":{"front":"la manzana","back":"the apple (desktop edit)"},"tags":[]})json",
                                     .status = "pending", .createdAt = "t"});
        });
        // The server's copy has moved on to version 2 with another back and a tag, while the front
        // is unchanged.
        conflictingCard = Json{{"id", "apple"}, {"deck_id", "d1"}, {"card_type", "basic"}, {"version", 2},
                               {"fields", {{"front", "la manzana"}, {"back", "the apple (phone edit)"}}}, {"tags", Json::array({"fruit"})}};
        // Must exist before activate(), which starts the sync that finds the conflict.
        QSignalSpy kept(product.get(), &ProductState::conflictsKept);
        activate();
        QTRY_COMPARE(kept.count(), 1);
        QCOMPARE(kept.first().first().toInt(), 1);
        ConflictList &list = *product->conflicts();
        QTRY_COMPARE(list.count(), 1);
        const QModelIndex row = list.index(0);
        QCOMPARE(row.data(ConflictList::TitleRole).toString(), QString("la manzana"));
        QCOMPARE(row.data(ConflictList::KindRole).toString(), QString("edited"));
        const QVariantList differences = row.data(ConflictList::DifferencesRole).toList();
        // The back differs, and so do the tags, none here against "fruit" there. The front is
        // equal on both sides and is left out.
        QCOMPARE(differences.size(), 2);
        QCOMPARE(differences[0].toMap(), (QVariantMap{{"field", "back"}, {"mine", "the apple (desktop edit)"},
                                                     {"theirs", "the apple (phone edit)"}, {"deleted", false}}));
        QCOMPARE(differences[1].toMap().value("field"), QVariant("tags"));
        // One and not two: the waiting edit and its conflict are the same change.
        QCOMPARE(await(product->unsyncedChangesCount()), 1);

        // Nothing new kept: nothing announced.
        conflictingCard.reset();
        // The conflict is still on the list during this run, but it is not new, so the signal
        // count stays at 1.
        await(product->syncAndWait());
        QCOMPARE(kept.count(), 1);

        // Passing false is the choice to keep the other side. Afterwards nothing is left that
        // exists on this device only.
        QVERIFY(await(product->settleConflict(row.data(ConflictList::KeyRole).toString(), false)));
        QTRY_COMPARE(list.count(), 0);
        QCOMPARE(await(product->unsyncedChangesCount()), 0);
    }

    void activatingTwiceDoesNothingTheSecondTime()
    {
        seed([](Store &s) { s.upsertDeck(deck("d1", "Food")); });
        QSignalSpy switched(product.get(), &ProductState::accountIdChanged);
        activate();
        // The first run has to be over before the second activation; otherwise a late pull could
        // not be told from an extra one.
        QTRY_COMPARE(server->requestsTo("sync/pull").size(), 1);
        QTRY_VERIFY(!product->status()->syncing());
        await(product->activate(account));
        // Gives a second pull, which should not come, the time to reach the server.
        QTest::qWait(50);
        QCOMPARE(switched.count(), 1);
        QCOMPARE(server->requestsTo("sync/pull").size(), 1);
        QCOMPARE(product->library()->decks()->rowCount(), 1);
    }

    void aSessionHoldsAtMostAHundredCardsEarliestFirst()
    {
        seed([](Store &s) {
            std::vector<CardRow> cards;
            // c0 fell due 1000 minutes ago, c1 999 and c149 851, so the order by due time is the
            // order of the numbers and the first hundred are c0 to c99.
            for (int i = 0; i < 150; ++i)
                cards.push_back(dueCard(QStringLiteral("c%1").arg(i), "d1", 1000 - i));
            s.upsertCards(cards);
        });
        activate();
        ReviewSession &session = *product->session();
        await(session.start(std::nullopt));
        QCOMPARE(session.length(), 100);
        QCOMPARE(session.currentCard()->id, QString("c0"));
        QCOMPARE(session.cards().back().id, QString("c99"));
        QVERIFY(session.active());
        QVERIFY(!session.done());
    }

    void ratingsAreTakenOnlyWhenTheyMayBe()
    {
        seed([](Store &s) { s.upsertCards({dueCard("a", "d1", 20), dueCard("b", "d1", 10)}); });
        activate();
        ReviewSession &session = *product->session();
        await(session.start(std::nullopt));
        // A refused rating returns false and leaves the card where it is, so the same card serves
        // for the next three attempts.
        QVERIFY(!await(session.rate(3)));  // not revealed
        session.reveal();
        // Ratings run from 1 to 4; 0 and 5 are the nearest values outside.
        QVERIFY(!await(session.rate(0)));
        QVERIFY(!await(session.rate(5)));
        // A second rating while the first is stored is refused.
        auto first = session.rate(3);
        // The task has started but has not been awaited, so its write is still under way and the
        // flag is up.
        QVERIFY(session.ratingInProgress());
        QVERIFY(!await(session.rate(4)));
        // A task can only be moved, and awaiting it uses it up.
        QVERIFY(await(std::move(first)));
        QCOMPARE(session.reviewedCount(), 1);
        QCOMPARE(session.index(), 1);
        QVERIFY(!session.revealed());
        // One stored operation for five attempts: the four refused ones left no trace.
        QCOMPARE(store->run([](Store &s) { return s.pendingReviewOps(account); }).size(), 1u);
    }

    // Undo steps back to the card of the newest rating, unrevealed, with the counts down; a
    // rating that cannot be taken back is offered no more; nothing is offered after the
    // session ends.
    void ratingsAreUndoneNewestFirst()
    {
        // The due times give the order a, b, c.
        seed([](Store &s) { s.upsertCards({dueCard("a", "d1", 30), dueCard("b", "d1", 20), dueCard("c", "d1", 10)}); });
        // One accepted answer for each of the two ratings below; a later submit finds the queue
        // empty and gets 404.
        submitAnswers = {200, 200};
        activate();
        ReviewSession &session = *product->session();
        await(session.start(std::nullopt));
        QVERIFY(!session.canUndo());
        // No value means there was nothing to undo, which is not the same as an undo that was
        // tried and turned down.
        QCOMPARE(await(session.undo()), std::nullopt);
        session.reveal();
        QVERIFY(await(session.rate(1)));
        session.reveal();
        QVERIFY(await(session.rate(4)));
        QVERIFY(session.canUndo());
        QCOMPARE(session.lastRating(), 4);
        // Both reviews reach the server before the undo: it goes through the server.
        QTRY_COMPARE(store->run([](Store &s) { return s.pendingReviewOpCount(account); }), 0);
        QSignalSpy undone(&session, &ReviewSession::undone);
        // The first undo is accepted. The second gets 409, the answer for a card that has changed
        // since.
        revertAnswers = {200, 409};
        QCOMPARE(await(session.undo()), std::optional(ReviewSession::UndoOutcome::undone));
        QCOMPARE(undone.count(), 1);
        QCOMPARE(session.currentCard()->id, QString("b"));
        QVERIFY(!session.revealed());
        // Slot 0 counts rating 1, given to a; the 4 given to b has left the last slot again.
        QCOMPARE(session.ratingCounts(), (std::array<int, 4>{1, 0, 0, 0}));
        QCOMPARE(session.reviewedCount(), 1);
        QVERIFY(session.previews());
        // Version 3 comes from the revert answer, so the server's card was stored and not just the
        // old local state put back.
        QCOMPARE(store->run([](Store &s) { return s.cardById(account, "b"); })->version, 3);
        QCOMPARE(server->requestsTo("reviews/revert").size(), 1);

        // The next one (a's) was reviewed elsewhere since: it stays, and is not offered again.
        QCOMPARE(await(session.undo()), std::optional(ReviewSession::UndoOutcome::changedSince));
        // A refused undo must not move the session: b stays on screen and a's rating stays
        // counted.
        QCOMPARE(session.currentCard()->id, QString("b"));
        QCOMPARE(session.reviewedCount(), 1);
        QVERIFY(!session.canUndo());
        // Only a's review is still logged; b's was removed with its undo.
        QCOMPARE(store->run([](Store &s) { return s.reviewLog(account).size(); }), 1u);

        // b rated again can be undone; ending the session forgets it.
        session.reveal();
        // The server no longer accepts submits here, yet the rating can be undone: the offer does
        // not depend on the review having been sent.
        QVERIFY(await(session.rate(3)));
        QVERIFY(session.canUndo());
        session.end();
        QVERIFY(!session.canUndo());
        QCOMPARE(await(session.undo()), std::nullopt);
    }

    void theLastRatingEndsTheSessionWithItsCounts()
    {
        seed([](Store &s) { s.upsertCards({dueCard("a", "d1", 20), dueCard("b", "d1", 10)}); });
        activate();
        ReviewSession &session = *product->session();
        await(session.start(std::nullopt));
        session.reveal();
        QVERIFY(await(session.rate(1)));
        session.reveal();
        QVERIFY(await(session.rate(4)));
        // Done means that no card is left; the session stays active until end(), so a summary can
        // still be shown.
        QVERIFY(session.done());
        QVERIFY(!session.currentCard());
        // One rating of 1 for a and one of 4 for b, in the first and last slot.
        QCOMPARE(session.ratingCounts(), (std::array<int, 4>{1, 0, 0, 1}));
        QCOMPARE(session.previews(), std::nullopt);
        // Both cards were moved to a later date. The count follows from the database, so it is
        // polled.
        QTRY_COMPARE(product->status()->dueCount(), 0);

        session.end();
        QVERIFY(!session.active());
        QCOMPARE(session.reviewedCount(), 2);  // kept for the summary until the next start
    }

    // A card whose scheduling state cannot be read: no previews, its rating fails and the
    // card stays current and revealed, and the session can move past it.
    void anUnschedulableCardDoesNotBlockTheSession()
    {
        // "[1,2]" is valid JSON, but an array where the scheduling state is an object.
        seed([](Store &s) { s.upsertCards({dueCard("broken", "d1", 20, "[1,2]"), dueCard("fine", "d1", 10)}); });
        activate();
        ReviewSession &session = *product->session();
        await(session.start(std::nullopt));
        QCOMPARE(session.previews(), std::nullopt);
        session.reveal();
        // The error comes out of the awaited task instead of a false, so a caller can tell a
        // broken card from a refused rating.
        QVERIFY_THROWS_EXCEPTION(SchedStateError, await(session.rate(3)));
        QCOMPARE(session.currentCard()->id, QString("broken"));
        QVERIFY(session.revealed());
        // The flag has to be cleared on the way out of the exception too, or each later rating
        // would be refused as a second one.
        QVERIFY(!session.ratingInProgress());
        session.skip();
        QCOMPARE(session.currentCard()->id, QString("fine"));
        QVERIFY(session.previews());
    }

    // A card deleted by a sync while the session shows it: the rating stores nothing and
    // brings nothing back; the session moves on.
    void ratingACardDeletedMeanwhileMovesOn()
    {
        seed([](Store &s) { s.upsertCards({dueCard("a", "d1", 20), dueCard("b", "d1", 10)}); });
        activate();
        ReviewSession &session = *product->session();
        await(session.start(std::nullopt));
        // The session keeps its own list of cards, so it still shows a after the row is gone.
        seed([](Store &s) { s.deleteCardRow(account, "a"); });
        session.reveal();
        // True although nothing is stored: the session has dealt with the card and moved on. The
        // count below stays at 0, because no review took place.
        QVERIFY(await(session.rate(3)));
        QCOMPARE(session.currentCard()->id, QString("b"));
        QCOMPARE(session.reviewedCount(), 0);
        QVERIFY(!store->run([](Store &s) { return s.cardById(account, "a"); }));
        QVERIFY(store->run([](Store &s) { return s.pendingReviewOps(account); }).empty());
    }

    void serverPreviewsReplaceLocalOnesOnlyWhenTheyFit()
    {
        seed([](Store &s) { s.upsertCards({dueCard("a", "d1", 30), dueCard("b", "d1", 20), dueCard("c", "d1", 10)}); });
        previewEntries.insert("a", 3);  // incomplete: ignored
        // Set before activating, so that even the prefetch of b is held.
        heldPreviews = {"b", "c"};
        activate();
        ReviewSession &session = *product->session();
        await(session.start(std::nullopt));
        // Computed on the device and there as soon as the session has started, before any answer
        // counts.
        const auto localA = session.previews();
        QVERIFY(localA);
        QTRY_COMPARE(server->requestsTo("reviews/preview").size(), 2);  // a, and b prefetched
        // Time for a's answer with three entries to arrive and be dropped; the local values must
        // still stand afterwards.
        QTest::qWait(50);
        QCOMPARE(session.previews(), localA);

        // b's answer arrives while b is shown: it replaces the local preview.
        session.reveal();
        // Rating a brings up b, whose prefetched request is still open, so b starts with its local
        // preview.
        QVERIFY(await(session.rate(3)));
        release("b");
        QTRY_COMPARE(session.previews(), std::optional(ReviewSession::Previews{200, 400, 600, 800}));

        // c's answer arrives after c was rated: it is ignored.
        session.reveal();
        QVERIFY(await(session.rate(3)));
        session.reveal();
        // Ends the session while c's request is still open.
        QVERIFY(await(session.rate(3)));
        QVERIFY(session.done());
        // The late answer belongs to a card that is no longer shown. Taking it over would give a
        // finished session previews again.
        release("c");
        QTest::qWait(50);
        QCOMPARE(session.previews(), std::nullopt);
    }

    // After a change of algorithm the local previews follow at once; the server is asked
    // only when told to (once it knows the new algorithm).
    void localPreviewsCanBeRefreshedWithoutTheServer()
    {
        seed([](Store &s) { s.upsertCards({dueCard("a", "d1", 20)}); });
        previewEntries.insert("a", 4);
        activate();
        ReviewSession &session = *product->session();
        await(session.start(std::nullopt));
        // These round values can only come from the server, so they show that its answer has
        // replaced the local preview.
        QTRY_COMPARE(session.previews(), std::optional(ReviewSession::Previews{100, 200, 300, 400}));
        const auto asked = server->requestsTo("reviews/preview").size();
        session.refreshPreviews(false);
        // Checked without waiting: the local values are back by the time the call returns.
        QVERIFY(session.previews() != std::optional(ReviewSession::Previews{100, 200, 300, 400}));
        QTest::qWait(50);
        // Compared with the number before the call, so the requests of the session's start do not
        // matter.
        QCOMPARE(server->requestsTo("reviews/preview").size(), asked);
        session.refreshPreviews();
        QTRY_COMPARE(server->requestsTo("reviews/preview").size(), asked + 1);
    }

    void deletingTheSelectedDeckClearsTheSelection()
    {
        seed([](Store &s) {
            s.upsertDeck(deck("d1", "Food"));
            s.upsertDeck(deck("d2", "Verbs"));
        });
        activate();
        DeckLibrary &library = *product->library();
        // Select d1 and later remove d2 first: losing another deck must not disturb the selection.
        library.selectDeck(*library.deckById("d1"));
        QTRY_VERIFY(library.cardsLoaded());
        QVERIFY(await(product->removeDeck(*library.deckById("d2"))));
        QTRY_COMPARE(library.decks()->rowCount(), 1);
        QCOMPARE(library.selectedDeck()->id, QString("d1"));

        // Deleted elsewhere (a sync): the next delivery clears the selection.
        QSignalSpy removed(&library, &DeckLibrary::selectedDeckRemoved);
        // The row is removed behind the product's back, so the library can only notice by its
        // absence from the next list.
        seed([](Store &s) { s.deleteDeckRow(account, "d1"); });
        QTRY_COMPARE(removed.count(), 1);
        QVERIFY(!library.selectedDeck());
        // The cards of the vanished deck have to go as well, or the page would show cards that
        // belong to no deck.
        QCOMPARE(library.selectedCards()->rowCount(), 0);
    }

    void aVanishedLanguageLeavesTheFilter()
    {
        seed([](Store &s) {
            s.upsertDeck(deck("d1", "Comida", "es"));
            s.upsertDeck(deck("d2", "Essen", "de"));
            s.upsertDeck(deck("d3", "Mehr Essen", "de"));
        });
        activate();
        DeckLibrary &library = *product->library();
        QCOMPARE(library.deckLanguages()->entries(),
                 (std::vector<DeckLanguageCount>{{"de", 2}, {"es", 1}}));
        // Toggling "de" twice switches it on and off again, so only "es" remains in the filter and
        // d1 is the one visible deck.
        library.toggleDeckLanguage("es");
        library.toggleDeckLanguage("de");
        library.toggleDeckLanguage("de");
        QCOMPARE(library.visibleDecks()->rowCount(), 1);
        QSignalSpy filterChanged(&library, &DeckLibrary::languageFilterChanged);
        // d1 was the last deck in "es". If the filter kept that language, it would hide both
        // remaining decks, with no entry left to switch it off.
        seed([](Store &s) { s.deleteDeckRow(account, "d1"); });
        QTRY_COMPARE(filterChanged.count(), 1);
        QVERIFY(library.languageFilter().isEmpty());
        QCOMPARE(library.visibleDecks()->rowCount(), 2);
    }

    // One card edited on a page kept alive: the list announces one changed row and one move,
    // never a reset, so the view keeps its scroll position and current item. New rows side
    // by side arrive together.
    void theCardListChangesRowByRow()
    {
        seed([](Store &s) {
            s.upsertDeck(deck("d1", "Food"));
            s.upsertCards({dueCard("a", "d1", 30), dueCard("b", "d1", 20), dueCard("c", "d1", 10)});
        });
        activate();
        DeckLibrary &library = *product->library();
        // The first list arrives in one step (one signal for thousands of rows).
        QSignalSpy firstInsert(library.selectedCards(), &QAbstractItemModel::rowsInserted);
        library.selectDeck(*library.deckById("d1"));
        QTRY_COMPARE(library.selectedCards()->rowCount(), 3);
        // One signal for three rows, so their number does not matter.
        QCOMPARE(firstInsert.count(), 1);
        CardListModel &cards = *library.selectedCards();
        // These spies start after the first load and see only what the edit causes.
        QSignalSpy reset(&cards, &QAbstractItemModel::modelReset);
        QSignalSpy moved(&cards, &QAbstractItemModel::rowsMoved);
        QSignalSpy changed(&cards, &QAbstractItemModel::dataChanged);
        QSignalSpy inserted(&cards, &QAbstractItemModel::rowsInserted);
        // A copy, because the list changes underneath while the card is being saved.
        const CardRow a = *cards.card("a");
        await(product->saveCard("d1", a, CardFields{}, {"new"}, "basic"));
        QTRY_COMPARE(changed.count(), 1);
        QCOMPARE(cards.cards().front().id, QString("a"));  // newest first
        // The list was c, b, a. Saving makes a the newest, so it moves from the last place to the
        // first, and the other two are not touched.
        QCOMPARE(moved.count(), 1);
        QCOMPARE(reset.count(), 0);
        QCOMPARE(inserted.count(), 0);

        // Hidden, the list is not followed: writes no longer re-run its query.
        library.setFollowingCards(false);
        // No existing card is passed, so this creates one. The write succeeds, but the hidden list
        // stays at three rows.
        await(product->saveCard("d1", std::nullopt, [] {
            CardFields f;
            f.set("front", "d");
            f.set("back", "e");
            return f;
        }(), {}, "basic"));
        QTest::qWait(50);
        QCOMPARE(cards.rowCount(), 3);
        library.setFollowingCards(true);
        // Following again has to catch up with what was written in the meantime, not only with
        // later changes.
        QTRY_COMPARE(cards.rowCount(), 4);
        QTRY_COMPARE(library.decks()->data(library.decks()->index(0), DeckListModel::CardCountRole).toInt(), 4);
    }

    // A large deck shows its newest cards first; the rest follow in one step below them.
    void aLargeDeckShowsItsNewestCardsFirst()
    {
        // Forty cards more than the first page holds, so the second step has 40 rows to add.
        const int total = DeckLibrary::firstPageSize + 40;
        seed([total](Store &s) {
            s.upsertDeck(deck("d1", "Food"));
            std::vector<CardRow> cards;
            // c000 is the newest and each following number is a minute older. Three digits with
            // leading zeros keep the ids in the same order as text.
            for (int i = 0; i < total; ++i)
                cards.push_back(dueCard(QStringLiteral("c%1").arg(i, 3, 10, QChar('0')), "d1", i));
            s.upsertCards(cards);
        });
        activate();
        DeckLibrary &library = *product->library();
        CardListModel &cards = *library.selectedCards();
        // Records the range of each insertion, since a bare count could not show that the rest
        // went below the first page.
        QList<std::pair<int, int>> inserted;
        connect(&cards, &QAbstractItemModel::rowsInserted, this,
                [&](const QModelIndex &, int first, int last) { inserted.append({first, last}); });
        QSignalSpy removed(&cards, &QAbstractItemModel::rowsRemoved);
        library.selectDeck(*library.deckById("d1"));
        QTRY_COMPARE(cards.rowCount(), total);
        // The first page, then the rest below it; when the whole list is ready before the
        // first page is shown (a busy machine), it comes at once, as the library intends.
        const QList<std::pair<int, int>> inPages{{0, DeckLibrary::firstPageSize - 1},
                                                 {DeckLibrary::firstPageSize, total - 1}};
        const QList<std::pair<int, int>> atOnce{{0, total - 1}};
        QVERIFY2(inserted == inPages || inserted == atOnce, qPrintable(QString::number(inserted.size())));
        // The rest must be added to the first page; replacing that page would remove rows and lose
        // the scroll position.
        QCOMPARE(removed.count(), 0);
        QCOMPARE(cards.cards().front().id, QString("c000"));
        QCOMPARE(cards.cards().back().id, QStringLiteral("c%1").arg(total - 1, 3, 10, QChar('0')));
    }

    void mutationsReportFailuresAsFalse()
    {
        activate();
        // A name made of spaces counts as empty.
        QVERIFY(!await(product->createDeck("   ", "", "", "")));
        QVERIFY(await(product->createDeck("Food", "", "es", "")));
        QTRY_COMPARE(product->library()->decks()->rowCount(), 1);
        product->deactivate();
        // Without an active account there is nowhere to put the deck, and this too is reported as
        // false and not as an exception.
        QVERIFY(!await(product->createDeck("Verbs", "", "", "")));
    }

    void wipeWaitsForARunningSync()
    {
        seed([](Store &s) {
            s.upsertDeck(deck("d1", "Food"));
            s.upsertCards({dueCard("a", "d1", 30)});
        });
        // Set before activate(), whose sync is the one to be held.
        holdPulls = true;
        activate();
        // Once the pull has arrived, the sync is certain to be in the middle of its run.
        QTRY_VERIFY(heldPull);
        auto wiping = test::observe(product->wipeLocalData());
        QTest::qWait(50);
        // An empty string means that the task has not ended. Wiping now would let the running sync
        // write rows into the emptied database.
        QCOMPARE(wiping->ended, QString());
        // The account is let go at once, before the data is gone, so the screens do not wait for
        // the network.
        QVERIFY(product->accountId() == std::nullopt);
        // Lets the held sync finish, and with it the wipe that waits for it.
        heldPull->send(200, R"({"changes":[],"next_cursor":"c","has_more":false})");
        QVERIFY(test::waitForEnd(wiping));
        QCOMPARE(wiping->ended, QString("done"));
        QVERIFY(store->run([](Store &s) { return s.allDecks(account); }).empty());
        QVERIFY(!store->run([](Store &s) { return s.cardById(account, "a"); }));
    }

    void nothingIsAnnouncedAfterDispose()
    {
        seed([](Store &s) { s.upsertDeck(deck("d1", "Food")); });
        activate();
        // The first sync must be over before the spies are set up, or its last signals would be
        // counted.
        QTRY_VERIFY(!product->status()->syncing());
        QSignalSpy decks(product->library()->decks(), &QAbstractItemModel::rowsInserted);
        QSignalSpy status(product->status(), &AccountStatus::dueCountChanged);
        QSignalSpy syncing(product->status(), &AccountStatus::syncingChanged);
        product->dispose();
        // A new deck and a due card: on a live product this would change both the deck list and
        // the due count.
        seed([](Store &s) {
            s.upsertDeck(deck("d2", "Verbs"));
            s.upsertCards({dueCard("a", "d2", 30)});
        });
        // Still allowed after dispose(), but it must not start a run.
        product->syncNow();
        QTest::qWait(100);
        QCOMPARE(decks.count(), 0);
        QCOMPARE(status.count(), 0);
        QCOMPARE(syncing.count(), 0);
    }

    void unsyncedChangesAndRetries()
    {
        activate();
        QVERIFY(await(product->createDeck("Food", "", "", "")));
        seed([](Store &s) {
            s.insertOutbox(OutboxRow{.accountId = account, .operationId = "bad", .clientSequence = 1,
                                     .entityType = "card", .entityId = "c", .action = "delete",
                                     .status = "rejected", .attempts = 3, .createdAt = "t0"});
        });
        // The new deck, which the server's empty result list leaves unconfirmed, and the rejected
        // delete. A rejected change counts too, since it exists on this device only.
        QCOMPARE(await(product->unsyncedChangesCount()), 2);
        await(product->retryFailedChanges());
        // Retrying turns the rejected operation back into a waiting one: it no longer counts as
        // failed, but it is not lost, so the unsynced count stays at 2.
        QCOMPARE(product->status()->failedCount(), 0);
        QCOMPARE(await(product->unsyncedChangesCount()), 2);
    }
};

QTEST_GUILESS_MAIN(ProductStateTest)
#include "test_product_state.moc"
