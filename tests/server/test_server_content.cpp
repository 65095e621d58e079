// The account server's sync, reviews and audio, over real HTTP.
#include "domain/scheduler.h"
#include "sqlite/sqlite.h"
#include "domain/timestamps.h"
#include "sync_service.h"
#include "test_server.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <httplib.h>

using namespace mnemara;
using test::TestServer;

namespace {

// Takes a data file back to before reviews could be taken back (schema 8).
void backToSchema8(SqliteConnection &db)
{
    db.exec("DROP TABLE review_removals; ALTER TABLE reviews DROP COLUMN before_sched;"
            "ALTER TABLE reviews DROP COLUMN before_due; ALTER TABLE reviews DROP COLUMN after_sched;"
            "PRAGMA user_version = 8;");
}

// Further back, to when the sign-in limits and the job queues were in memory (schema 7).
void backToSchema7(SqliteConnection &db)
{
    backToSchema8(db);
    // Indexes are dropped before columns because SQLite refuses to drop a column that an index
    // still uses. Swapping the order would make the exec fail partway.
    db.exec("DROP TABLE rate_keys; DROP TABLE rate_events;"
            "DROP INDEX idx_tts_jobs_status; DROP INDEX idx_tts_jobs_turn; DROP INDEX idx_fsrs_fits_status;"
            "ALTER TABLE tts_jobs DROP COLUMN claim_turn; ALTER TABLE tts_jobs DROP COLUMN deadline;"
            "ALTER TABLE fsrs_fits DROP COLUMN deadline; PRAGMA user_version = 7;");
}

// Further back, to when one sequence numbered every user's changes (schema 6): the changes
// renumbered in their order, the review log's places no longer unique per user.
void backToSchema6(SqliteConnection &db)
{
    backToSchema7(db);
    // AUTOINCREMENT hands out one run of numbers to all users in insertion order, so the SELECT's
    // ORDER BY decides the result. If two users each hold changes 1 and 2, the user with the lower
    // id gets 1 and 3 and the other 2 and 4. The UNIQUE clause keeps the rule of one entry per
    // entity and user.
    db.exec("DROP TABLE user_versions;"
            "CREATE TABLE old_changes (seq INTEGER PRIMARY KEY AUTOINCREMENT, user_id TEXT NOT NULL,"
            "  entity_type TEXT NOT NULL, entity_id TEXT NOT NULL, UNIQUE (user_id, entity_type, entity_id));"
            "INSERT INTO old_changes (user_id, entity_type, entity_id)"
            "  SELECT user_id, entity_type, entity_id FROM changes ORDER BY seq, user_id;"
            "DROP TABLE changes; ALTER TABLE old_changes RENAME TO changes;"
            "CREATE INDEX idx_changes_user_seq ON changes (user_id, seq);"
            "DROP INDEX idx_reviews_user_seq; CREATE INDEX idx_reviews_user_seq ON reviews (user_id, seq);"
            "PRAGMA user_version = 6;");
}

// Further back, to before the review log kept what statistics need (schema 4): without
// fitted weights, then without the log's added columns.
void backToSchema4(SqliteConnection &db)
{
    // This helper writes no user_version of its own, so after it the file still says 6 from the
    // call here. The caller must set the number it means: one test below writes 4, another goes
    // further back and writes 2.
    backToSchema6(db);
    db.exec("DROP TABLE fsrs_fits; ALTER TABLE users DROP COLUMN fsrs_fit;");
    // Both review indexes go first, since the dropped columns include seq, which one of them
    // covers. The statements name no condition, so running the helper twice on one file would fail
    // at the first DROP.
    db.exec("DROP INDEX idx_reviews_user_seq; DROP INDEX idx_reviews_user_card_time;"
            "ALTER TABLE reviews DROP COLUMN deck_id; ALTER TABLE reviews DROP COLUMN elapsed_days;"
            "ALTER TABLE reviews DROP COLUMN previous_interval; ALTER TABLE reviews DROP COLUMN algorithm;"
            "ALTER TABLE reviews DROP COLUMN seq;");
}

// Builds one operation for sync/push. The base is the version the edit starts from: 0 for an
// entity not yet created, 1 for the first edit after that. The dependencies are ids of other
// operations, not of entities.
Json deckOp(const std::string &opId, const std::string &deckId, std::int64_t base, Json payload,
            const std::string &action = "upsert", Json dependencies = Json::array())
{
    // Device and client_sequence are the same in each operation built here, so the tests tell
    // operations apart by operation_id and match results to them by their place in the array.
    Json op{{"operation_id", opId},         {"device_id", "device-1"}, {"client_sequence", 1},
            {"dependencies", dependencies}, {"entity_type", "deck"},    {"entity_id", deckId},
            {"action", action},             {"base_version", base}};
    // A null payload leaves the member out altogether instead of sending "deck": null. Deletes use
    // this, and so does cardOp below.
    if (!payload.is_null())
        op["deck"] = std::move(payload);
    return op;
}

Json cardOp(const std::string &opId, const std::string &cardId, std::int64_t base, Json payload,
            const std::string &action = "upsert", Json dependencies = Json::array())
{
    // Passing nullptr as payload keeps deckOp from adding a "deck" member; the entity type is then
    // overwritten and the card, if there is one, goes under its own name. A new common member
    // therefore needs adding in deckOp only.
    Json op = deckOp(opId, cardId, base, nullptr, action, std::move(dependencies));
    op["entity_type"] = "card";
    if (!payload.is_null())
        op["card"] = std::move(payload);
    return op;
}

Json deckPayload(const std::string &name, const std::string &language = "")
{
    // An empty language is left out rather than sent as an empty string, so a deck without a
    // language and one with a language differ in whether the member is there.
    Json payload{{"name", name}, {"description", ""}, {"color", ""}};
    if (!language.empty())
        payload["language"] = language;
    return payload;
}

Json basicCard(const std::string &deckId, const std::string &front = "hola", const std::string &back = "hello")
{
    // The inner braces of "fields" become a JSON object because each holds a pair starting with a
    // string. The tags use Json::array to say outright that a list is meant, whatever the number
    // of entries.
    return Json{{"deck_id", deckId}, {"card_type", "basic"}, {"fields", {{"front", front}, {"back", back}}},
                {"tags", Json::array({"es"})}};
}

// Sends the operations in one request and gives back their results, one for each operation in the
// order sent. A refused operation still comes in a 200 answer, so callers must look at each
// status. Tests that expect the whole request to be refused post directly instead.
Json push(TestServer &server, const QString &token, Json ops)
{
    const auto reply = server.post("sync/push", Json{{"ops", std::move(ops)}}, token);
    // Qt Test's check macros leave a function by a plain return, which one with a result cannot
    // do. qFatal is used instead and ends the whole test program, not just the running test.
    if (reply.status != 200)
        qFatal("push answered %d", reply.status);
    return reply.json["results"];
}

std::string statusOf(const Json &result)
{
    // Gives a std::string because QCOMPARE wants both sides of the same type; that is why the
    // expected values are wrapped in std::string throughout.
    return result["status"].get<std::string>();
}

Json reviewOf(const std::string &opId, const std::string &cardId, std::int64_t cardVersion = 1, int rating = 3)
{
    // The content is fixed by the arguments, so calling this twice with the same ones gives the
    // same review, as a device sending it again would. Version 1 suits a card just created; after
    // one review or edit the caller must pass 2.
    return Json{{"operation_id", opId}, {"device_id", "device-1"}, {"card_id", cardId},
                {"card_version", cardVersion}, {"rating", rating}, {"reviewed_at", "2026-03-01T08:55:00.000Z"}};
}

// What the server keeps of a card's schedule and content.
struct StoredCard {
    // The schedule, due time and fields are kept as the stored text, not parsed, so a comparison
    // notices even a change in how they are written.
    std::int64_t version = 0;
    QString sched, due, fields;
    // Compares all four members. Since std::optional compares its contents, two lookups can be
    // compared whole, and two missing cards count as equal.
    bool operator==(const StoredCard &) const = default;
};

// Reads the card's row straight from the database, so a check of what was stored does not rest on
// what the server answered. The result is empty when that user has no such card.
std::optional<StoredCard> storedCard(TestServer &server, const QString &userId, const std::string &cardId)
{
    std::optional<StoredCard> card;
    server.sql([&](server::SqlSession &db) {
        // The user id belongs in the condition because card ids are unique only within a user:
        // below, two users hold a card of the same id.
        card = db.query("SELECT version, sched_json, due, fields_json FROM cards WHERE user_id = $1 AND id = $2",
                        userId, toQString(cardId))
                   .single([](const server::SqlRow &row) {
                       // The columns are read by position, so the order here, in the SELECT and in
                       // StoredCard must stay the same.
                       return StoredCard{row.integer(0), row.text(1), row.text(2), row.text(3)};
                   });
    });
    return card;
}

// Gives operation ids from either half of the review log's answer: "reviews" lists objects that
// carry an operation_id, "removed" lists the bare ids.
std::vector<std::string> texts(const Json &list)
{
    std::vector<std::string> values;
    for (const Json &value : list)
        values.push_back(value.is_object() ? value["operation_id"].get<std::string>() : value.get<std::string>());
    return values;
}

// Every change pulled from the start, page by page.
std::vector<Json> pullAll(TestServer &server, const QString &token, int limit, int *pages = nullptr)
{
    // Follows next_cursor until has_more is false. The first request names no cursor, which means
    // from the start. With 7 changes and a limit of 3 the pages hold 3, 3 and 1, so the page count
    // is 3. The loop has no bound of its own and relies on the server's has_more becoming false.
    std::vector<Json> changes;
    std::string cursor;
    for (int page = 1;; ++page) {
        const auto reply = server.get("sync/pull?limit=" + std::to_string(limit)
                                          + (cursor.empty() ? "" : "&cursor=" + cursor),
                                      token);
        for (const Json &change : reply.json["changes"])
            changes.push_back(change);
        cursor = reply.json["next_cursor"].get<std::string>();
        if (!reply.json["has_more"].get<bool>()) {
            // The count is written only when the last page has been read, and only for callers
            // that asked for it.
            if (pages)
                *pages = page;
            return changes;
        }
    }
}

} // namespace

// Each test starts a server of its own, so users, decks and operation ids such as "o1" can be used
// again from test to test, and the tests can run alone or in any order. A slot ending in _data
// supplies the rows for the slot of the same name without it.
class ServerContentTest : public QObject {
    Q_OBJECT

private slots:
    void pushAppliesEachOperationOnce()
    {
        TestServer server;
        const QString token = server.signIn(QStringLiteral("ann@example.org")).accessToken;
        auto results = push(server, token,
                            Json::array({deckOp("o1", "D1", 0, deckPayload("Spanish", "es-mx")),
                                         cardOp("o2", "C1", 0, basicCard("D1"), "upsert", Json::array({"o1"}))}));
        QCOMPARE(statusOf(results[0]), std::string("accepted"));
        QCOMPARE(results[0]["deck"]["version"].get<int>(), 1);
        // The language tag is stored in its canonical case: sent as es-mx, it comes back as es-MX.
        QCOMPARE(results[0]["deck"]["language"].get<std::string>(), std::string("es-MX"));
        const Json &card = results[1]["card"];
        QCOMPARE(statusOf(results[1]), std::string("accepted"));
        QCOMPARE(card["version"].get<int>(), 1);
        // Comparing the dumped text fixes more than the values: the members' order counts, and so
        // does the interval being written as the real number 0.0 and not as 0.
        QCOMPARE(card["sched"].dump(), std::string(R"({"algorithm":"sm2","interval":0.0,"ease":2.5,"reps":0,"lapses":0})"));
        // A new card is due at once. The equality to the last digit needs the test server's clock
        // to stand still between the push and this line; the tests move it with advance().
        QCOMPARE(card["due"].get<std::string>(), formatTimestamp(server.now()).toStdString());
        // The message is the member's name, so a failure says which one is missing.
        for (const char *member : {"id", "deck_id", "card_type", "fields", "tags", "media", "tts_media_id",
                                   "tts_media_slug", "version", "sched", "due", "created_at", "updated_at"})
            QVERIFY2(card.contains(member), member);

        // A repeat (the answer was lost) is a duplicate carrying the current state.
        results = push(server, token, Json::array({cardOp("o2", "C1", 0, basicCard("D1"))}));
        // The repeat still says base version 0 while the card stands at 1, which for a new
        // operation would be a conflict. Answering "duplicate" shows that the operation id is
        // looked up before the versions are compared.
        QCOMPARE(statusOf(results[0]), std::string("duplicate"));
        QCOMPARE(results[0]["card"]["version"].get<int>(), 1);

        // An edit against version 1 is applied; one against version 0 is now a conflict.
        results = push(server, token,
                       Json::array({cardOp("o3", "C1", 1, basicCard("D1", "adiós", "bye")),
                                    cardOp("o4", "C1", 0, basicCard("D1", "stale", "stale"))}));
        // Both edits travel in one push and are applied in order: o3 raises the card from 1 to 2,
        // and o4, based on 0, then meets version 2. The conflict hands back the stored card, so
        // the device gets "adiós" and not its own "stale".
        QCOMPARE(statusOf(results[0]), std::string("accepted"));
        QCOMPARE(results[0]["card"]["version"].get<int>(), 2);
        QCOMPARE(statusOf(results[1]), std::string("conflict"));
        QCOMPARE(results[1]["card"]["fields"]["front"].get<std::string>(), std::string("adiós"));
    }

    // A dependency refused in the same request holds its dependant back for a retry; one
    // that was never applied (refused in an earlier push, or never sent) rejects it.
    void dependenciesMustHaveBeenApplied()
    {
        TestServer server;
        const QString token = server.signIn(QStringLiteral("bob@example.org")).accessToken;
        // Five operations in one push cover the cases side by side: a refused deck, a card waiting
        // for it, an accepted deck, a card depending on that, and a card with one good dependency
        // and one unknown.
        const auto results = push(
            server, token,
            Json::array({deckOp("bad", "D1", 0, deckPayload("   ")),
                         cardOp("waits", "C1", 0, basicCard("D1"), "upsert", Json::array({"bad"})),
                         deckOp("good", "D2", 0, deckPayload("French")),
                         cardOp("goes", "C2", 0, basicCard("D2"), "upsert", Json::array({"good"})),
                         cardOp("orphan", "C4", 0, basicCard("D2"), "upsert", Json::array({"good", "never-seen"}))}));
        QCOMPARE(statusOf(results[0]), std::string("rejected"));
        // The client is told to keep this operation and try again, because the dependency might
        // still succeed once it is corrected.
        QCOMPARE(statusOf(results[1]), std::string("retryable_error"));
        QCOMPARE(statusOf(results[2]), std::string("accepted"));
        QCOMPARE(statusOf(results[3]), std::string("accepted"));
        // One unapplied dependency is enough to reject: "good" was applied just before,
        // "never-seen" was not.
        QCOMPARE(statusOf(results[4]), std::string("rejected"));
        QCOMPARE(results[4]["error"].get<std::string>(), std::string("dependency was never applied"));

        const auto later = push(server, token,
                                Json::array({cardOp("waits", "C1", 0, basicCard("D2"), "upsert", Json::array({"bad"})),
                                             cardOp("after", "C5", 0, basicCard("D2"), "upsert", Json::array({"good"}))}));
        // The card now names D2, which exists, so only the dependency can be the reason for the
        // refusal. "bad" is not part of this push and was not applied in the last one, which turns
        // the earlier retryable error into a final rejection.
        QCOMPARE(statusOf(later[0]), std::string("rejected"));
        // "good" was applied in the push before this one, so applied ids must be looked up in what
        // the server stored and not only in the current request.
        QCOMPARE(statusOf(later[1]), std::string("accepted"));

        // A request longer than one commit group: a refusal in the first group still holds
        // back its dependant in the next, and every operation is answered in order.
        Json ops = Json::array({deckOp("bad2", "D3", 0, deckPayload(" "))});
        // The array starts with bad2 at index 0, the fillers take 1 to operationsPerCommit + 4,
        // and waits2 lands at operationsPerCommit + 5. That places the refused deck in the first
        // group and its dependant in the second, whatever the constant's value is.
        for (int i = 1; i < server::SyncService::operationsPerCommit + 5; ++i)
            ops.push_back(cardOp("fill" + std::to_string(i), "F" + std::to_string(i), 0, basicCard("D2")));
        ops.push_back(cardOp("waits2", "C3", 0, basicCard("D3"), "upsert", Json::array({"bad2"})));
        const auto answered = push(server, token, ops);
        QCOMPARE(answered.size(), ops.size());
        QCOMPARE(statusOf(answered.front()), std::string("rejected"));
        QCOMPARE(answered.back()["operation_id"].get<std::string>(), std::string("waits2"));
        QCOMPARE(statusOf(answered.back()), std::string("retryable_error"));
        // Index operationsPerCommit is the first operation of the second group. It is accepted, so
        // a refusal in one group does not stop the next.
        QCOMPARE(statusOf(answered[server::SyncService::operationsPerCommit]), std::string("accepted"));
    }

    void invalidPayloadsAreRejected_data()
    {
        // Rows are JSON text without an operation_id, which the test adds. The card rows name D1
        // wherever the deck is not itself the point, since that deck exists for the user, so each
        // row has a single reason to be refused.
        QTest::addColumn<QString>("op");
        QTest::newRow("unknown card type")
            << R"({"entity_type":"card","entity_id":"C9","action":"upsert","card":{"deck_id":"D1","card_type":"essay","fields":{}}})";
        QTest::newRow("blank required field")
            << R"({"entity_type":"card","entity_id":"C9","action":"upsert","card":{"deck_id":"D1","card_type":"basic","fields":{"front":" ","back":"b"}}})";
        QTest::newRow("field not text")
            << R"({"entity_type":"card","entity_id":"C9","action":"upsert","card":{"deck_id":"D1","card_type":"basic","fields":{"front":1,"back":"b"}}})";
        QTest::newRow("cloze without deletion")
            << R"({"entity_type":"card","entity_id":"C9","action":"upsert","card":{"deck_id":"D1","card_type":"cloze","fields":{"text":"plain"}}})";
        QTest::newRow("missing deck")
            << R"({"entity_type":"card","entity_id":"C9","action":"upsert","card":{"deck_id":"nope","card_type":"basic","fields":{"front":"a","back":"b"}}})";
        // THEIRS does exist, but in another account. The row would be accepted if the deck were
        // looked up by id alone, without the user.
        QTest::newRow("other user's deck")
            << R"({"entity_type":"card","entity_id":"C9","action":"upsert","card":{"deck_id":"THEIRS","card_type":"basic","fields":{"front":"a","back":"b"}}})";
        QTest::newRow("blank deck name")
            << R"({"entity_type":"deck","entity_id":"D9","action":"upsert","deck":{"name":""}})";
        // The name is 201 Cyrillic letters, which take 402 bytes in UTF-8. It is otherwise a valid
        // name, so only its length can be refused.
        QTest::newRow("deck name too long")
            << (R"({"entity_type":"deck","entity_id":"D9","action":"upsert","deck":{"name":")" + QString(201, u'я') + R"("}})");
        QTest::newRow("invalid language")
            << R"({"entity_type":"deck","entity_id":"D9","action":"upsert","deck":{"name":"x","language":"not a tag"}})";
        QTest::newRow("unknown entity") << R"({"entity_type":"note","entity_id":"N1","action":"upsert"})";
        QTest::newRow("no payload") << R"({"entity_type":"deck","entity_id":"D9","action":"upsert"})";
    }

    void invalidPayloadsAreRejected()
    {
        QFETCH(QString, op);
        TestServer server;
        const QString theirs = server.signIn(QStringLiteral("other@example.org")).accessToken;
        // The other account and its deck must be there before the operation is sent; without them
        // the "other user's deck" row would merely repeat "missing deck".
        push(server, theirs, Json::array({deckOp("t1", "THEIRS", 0, deckPayload("Theirs"))}));
        const QString token = server.signIn(QStringLiteral("carl@example.org")).accessToken;
        push(server, token, Json::array({deckOp("o1", "D1", 0, deckPayload("Mine"))}));

        // parseJson gives an optional and its value is taken unchecked, so a new row has to be
        // valid JSON.
        Json operation = *parseJson(op);
        // The same id is used again at the end of the test, with a valid deck.
        operation["operation_id"] = "x1";
        const auto results = push(server, token, Json::array({operation}));
        QCOMPARE(statusOf(results[0]), std::string("rejected"));
        QVERIFY(!results[0]["error"].get<std::string>().empty());
        // Rejected operations are not remembered: fixed and sent again, the same id is applied.
        QCOMPARE(statusOf(push(server, token, Json::array({deckOp("x1", "D8", 0, deckPayload("Fixed"))}))[0]),
                 std::string("accepted"));
    }

    void deckDeleteTombstonesItsCardsAndPullPages()
    {
        TestServer server;
        const QString token = server.signIn(QStringLiteral("dora@example.org")).accessToken;
        // D1 gets the cards C0 and C1, D2 gets C2 to C4: two decks and five cards, seven changes
        // in all.
        Json ops = Json::array({deckOp("d1", "D1", 0, deckPayload("Keep")), deckOp("d2", "D2", 0, deckPayload("Drop"))});
        for (int i = 0; i < 5; ++i)
            ops.push_back(cardOp("c" + std::to_string(i), "C" + std::to_string(i), 0, basicCard(i < 2 ? "D1" : "D2")));
        push(server, token, ops);

        int pages = 0;
        QCOMPARE(pullAll(server, token, 3, &pages).size(), std::size_t(7));
        QCOMPARE(pages, 3);
        // Asked for, a page says how many card changes follow its cursor (for a progress).
        const Json first = server.get("sync/pull?limit=3&total=1", token).json;
        // The total counts cards after the cursor the request came with, not after the page it
        // returns. The first request starts at the beginning, so all 5 cards count. Its page holds
        // D1, D2 and C0, which leaves C1 to C4, or 4, for the next request.
        QCOMPARE(first["total"].get<int>(), 5);
        QCOMPARE(server.get("sync/pull?limit=3&total=1&cursor=" + first["next_cursor"].get<std::string>(), token)
                     .json["total"]
                     .get<int>(),
                 4);
        // The count is left out unless asked for, so a client must not expect the member on
        // ordinary pulls.
        QVERIFY(!server.get("sync/pull?limit=3", token).json.contains("total"));

        // The delete names version 1, the deck's present one, and like an edit it makes a new
        // version: the tombstone is at 2.
        const auto deleted = push(server, token, Json::array({deckOp("x", "D2", 1, nullptr, "delete")}));
        QCOMPARE(statusOf(deleted[0]), std::string("accepted"));
        QCOMPARE(deleted[0]["tombstone"]["entity_type"].get<std::string>(), std::string("deck"));
        QCOMPARE(deleted[0]["tombstone"]["version"].get<int>(), 2);

        // The log keeps one entry per entity, in its latest state.
        const auto changes = pullAll(server, token, 200);
        // Still seven entries: D1, C0 and C1 as they were, and D2, C2, C3 and C4 turned into
        // deletes. That makes the four deletes counted below, although only one was sent.
        QCOMPARE(changes.size(), std::size_t(7));
        int deletes = 0;
        for (const Json &change : changes)
            if (change["action"] == "delete")
                ++deletes;
        QCOMPARE(deletes, 4);
        // The deck's tombstone comes after those of its cards, so a device that applies changes in
        // order removes the cards before the deck that holds them.
        QCOMPARE(changes.back()["tombstone"]["entity_id"].get<std::string>(), std::string("D2"));

        // Later operations on deleted entities are conflicts carrying the tombstone.
        const auto late = push(server, token, Json::array({cardOp("late", "C4", 1, basicCard("D1"))}));
        // C4 was deleted along with D2 and not by an operation of its own. The edit moves it to
        // D1, which still exists, and yet it does not bring the card back.
        QCOMPARE(statusOf(late[0]), std::string("conflict"));
        QCOMPARE(late[0]["tombstone"]["entity_id"].get<std::string>(), std::string("C4"));

        // A cursor from the end gives nothing new; another user sees nothing of this.
        const auto quiet = server.get("sync/pull?cursor=" + server.get("sync/pull", token).json["next_cursor"].get<std::string>(), token);
        // The pull without a limit returns all seven changes at once, so its next_cursor is the
        // end of the log.
        QVERIFY(quiet.json["changes"].empty());
        // A cursor that is not a number is refused rather than read as the start, which would
        // quietly send the whole log again.
        QCOMPARE(server.get("sync/pull?cursor=abc", token).status, 400);
        const QString stranger = server.signIn(QStringLiteral("eve@example.org")).accessToken;
        QVERIFY(server.get("sync/pull", stranger).json["changes"].empty());
    }

    // A data file from when one sequence numbered every user's changes: each user's log is
    // numbered on from the highest number yet, so the cursors devices hold still see every
    // change made after them, once, and their own user's only.
    void cursorsHeldAcrossPerUserNumbering()
    {
        // The downgrade helpers work on the SQLite file itself, so there is nothing to take back
        // on PostgreSQL.
        if (TestServer::onPostgres())
            QSKIP("older data files are SQLite's");
        TestServer server;
        // The whole sessions are kept because the test needs both parts: the access tokens for
        // requests and the user ids for reading the log in the file.
        const auto adaSession = server.signIn(QStringLiteral("ada@example.org"));
        const auto bobSession = server.signIn(QStringLiteral("bob@example.org"));
        const QString ada = adaSession.accessToken, bob = bobSession.accessToken;
        // The two users push in turn, so that in a shared sequence their numbers interleave and
        // each user's own run has gaps.
        push(server, ada, Json::array({deckOp("a1", "A", 0, deckPayload("Ada's"))}));
        push(server, bob, Json::array({deckOp("b1", "B", 0, deckPayload("Bob's"))}));
        push(server, ada, Json::array({cardOp("a2", "CA", 0, basicCard("A"))}));
        push(server, bob, Json::array({cardOp("b2", "CB", 0, basicCard("B"))}));
        // The cursors the older server handed out after a whole pull: each user's last number.
        std::string adaHeld, bobHeld;
        server.restart([&] {
            // The callback works on the file through its own connection, which closes at the end
            // of the callback. The upgrade under test then happens when the server opens the file
            // again.
            SqliteConnection db(server.dataDir() + "/server.sqlite");
            backToSchema6(db);
            for (const auto &[session, held] : {std::pair(&adaSession, &adaHeld), std::pair(&bobSession, &bobHeld)}) {
                auto &last = db.prepare("SELECT MAX(seq) FROM changes WHERE user_id = ?");
                last.bindAll(toQString(session->user["id"].get<std::string>()));
                // A check that fails here returns from the callback only; the test itself goes on
                // and the failure is still recorded.
                QVERIFY(last.step());
                *held = std::to_string(last.integer(0));
                // Resetting ends the read that step() began. A statement left in the middle would
                // keep its read transaction open on the file and could not be bound for the second
                // user.
                last.reset();
            }
        });
        // If one log ends at 3 and the other at 4, this is 4: the number that both users' later
        // changes must pass.
        const std::int64_t highest = std::max(std::stoll(adaHeld), std::stoll(bobHeld));

        push(server, ada, Json::array({cardOp("a3", "CA", 1, basicCard("A", "adiós"))}));
        push(server, bob, Json::array({deckOp("b3", "B2", 0, deckPayload("Bob's too"))}));
        for (const auto &[token, held, entity] : {std::tuple(ada, adaHeld, "CA"), std::tuple(bob, bobHeld, "B2")}) {
            const auto page = server.get("sync/pull?cursor=" + held, token);
            QCOMPARE(page.json["changes"].size(), std::size_t(1));
            const Json &change = page.json["changes"][0];
            // An entry carries either a card or a deck, and the two users' changes are one of
            // each, so the id is taken from whichever is there.
            QCOMPARE((change.contains("card") ? change["card"] : change["deck"])["id"].get<std::string>(),
                     std::string(entity));
            // Checked against the highest number of both users, not just the one this user held:
            // numbering goes on from the old shared sequence instead of from each user's own last
            // entry.
            QVERIFY(std::stoll(page.json["next_cursor"].get<std::string>()) > highest);
        }
        // From the start, each user reads their own content, in the order it last changed.
        const auto all = pullAll(server, ada, 200);
        // Ada has one deck and one card. Editing the card moved its entry to the end of her log
        // instead of adding a third.
        QCOMPARE(all.size(), std::size_t(2));
        QCOMPARE(all.back()["card"]["fields"]["front"].get<std::string>(), std::string("adiós"));
    }

    void reviewsScheduleLikeTheAppOnce()
    {
        TestServer server;
        const QString token = server.signIn(QStringLiteral("fay@example.org")).accessToken;
        push(server, token, Json::array({deckOp("d", "D1", 0, deckPayload("Words")), cardOp("c", "C1", 0, basicCard("D1"))}));
        const std::string reviewedAt = "2026-03-01T08:55:00.000Z";  // five minutes before the server's clock
        const Json review{{"operation_id", "r1"}, {"device_id", "device-1"}, {"card_id", "C1"},
                          {"card_version", 1},    {"rating", 3},            {"reviewed_at", reviewedAt}};

        // A preview only reads: the card is still at version 1 afterwards, which the review sent
        // next relies on.
        const auto preview = server.get("reviews/preview?card_id=C1", token);
        QCOMPARE(preview.json["card_version"].get<int>(), 1);
        QCOMPARE(preview.json["previews"].size(), std::size_t(4));

        const auto accepted = server.post("reviews/submit", review, token);
        QCOMPARE(accepted.status, 200);
        // The expected schedule is worked out with the same scheduler code the application uses,
        // starting from a fresh state, so the test holds no interval numbers of its own and
        // follows any change to the algorithm.
        const SchedState fresh = SchedState::freshFor(QStringLiteral("sm2"));
        // The time passed in is when the review was made, 08:55, not when the server received it.
        // A review sent late is scheduled as if it had arrived at once.
        const auto expected = resolveScheduler({QStringLiteral("sm2"), std::nullopt}, fresh)
                                  ->schedule(fresh, 3, *parseTimestamp(QString::fromStdString(reviewedAt)));
        QCOMPARE(accepted.json["card"]["sched"].dump(), expected.state.toJson().dump());
        QCOMPARE(accepted.json["card"]["due"].get<std::string>(), formatTimestamp(expected.due).toStdString());
        QCOMPARE(accepted.json["card"]["version"].get<int>(), 2);

        // The same operation again changes nothing; a new one on the old version is 409, and so
        // is the operation's id used for another card (the review would be dropped unseen).
        QCOMPARE(server.post("reviews/submit", review, token).json["card"]["version"].get<int>(), 2);
        // C2 has to exist, and at version 1, so that the reused operation id is the only thing
        // wrong with the next request.
        push(server, token, Json::array({cardOp("c2", "C2", 0, basicCard("D1", "adiós", "goodbye"))}));
        Json reused = review;
        reused["card_id"] = "C2";
        QCOMPARE(server.post("reviews/submit", reused, token).status, 409);
        Json stale = review;
        stale["operation_id"] = "r2";
        // r2 names version 1, but r1 has raised the card to 2. Scheduling from the older state
        // would lose the first review's effect.
        QCOMPARE(server.post("reviews/submit", stale, token).status, 409);
        stale["card_version"] = 2;
        stale["rating"] = 5;
        // The version is right this time, so the 400 is for the rating alone. The refusal does not
        // use up the id r2, which the next review sends again and gets accepted.
        QCOMPARE(server.post("reviews/submit", stale, token).status, 400);

        // A review from the future counts as made now.
        Json future = stale;
        future["rating"] = 3;
        future["reviewed_at"] = "9999-12-31T23:59:59.000Z";
        const auto clamped = server.post("reviews/submit", future, token);
        QCOMPARE(clamped.status, 200);
        // Starts from the state after r1 and uses the server's own time. Had the year 9999 been
        // taken as it stood, the due date would lie beyond it.
        const auto fromNow = resolveScheduler({QStringLiteral("sm2"), std::nullopt}, expected.state)
                                 ->schedule(expected.state, 3, server.now());
        QCOMPARE(clamped.json["card"]["due"].get<std::string>(), formatTimestamp(fromNow.due).toStdString());

        // The log keeps what statistics need, in the user's order: the deck, the days since the
        // card's previous review (none for its first), the interval it had, the algorithm.
        struct Logged {
            // Filled by position from the SELECT below, so the members follow its columns in
            // order. The two optionals tell "not known" apart from zero.
            QString operationId, deckId;
            std::optional<double> elapsedDays, previousInterval;
            QString algorithm;
            std::int64_t seq;
        };
        // A lambda because the log is read twice, before and after the file is taken back. It does
        // not select by user, which works since only this test's first user has reviews in it.
        const auto readLog = [&] {
            std::vector<Logged> log;
            server.sql([&](server::SqlSession &db) {
                log = db.query("SELECT operation_id, deck_id, elapsed_days, previous_interval, algorithm, seq "
                               "FROM reviews ORDER BY seq")
                          .collect([](const server::SqlRow &row) {
                              return Logged{row.text(0),         row.text(1),         row.optionalReal(2),
                                            row.optionalReal(3), row.text(4),         row.integer(5)};
                          });
            });
            return log;
        };
        const std::vector<Logged> log = readLog();
        QCOMPARE(log.size(), std::size_t(2));
        QCOMPARE(log[0].operationId, QString("r1"));
        QCOMPARE(log[0].deckId, QString("D1"));
        QVERIFY(!log[0].elapsedDays);
        // A first review has no days since the last one, but it does have a previous interval: the
        // fresh card's 0.0. Only the days are missing.
        QCOMPARE(log[0].previousInterval, std::optional(0.0));
        QCOMPARE(log[0].algorithm, QString("sm2"));
        QCOMPARE(log[1].seq, log[0].seq + 1);
        // Days are stored as a fraction: five minutes are 5 / 1440, about 0.0035. Turning them
        // back into minutes and rounding avoids an exact comparison of such a number.
        QCOMPARE(qRound(*log[1].elapsedDays * 24 * 60), 5);  // made "now", five minutes after r1
        QCOMPARE(log[1].previousInterval, std::optional(expected.state.interval));

        // Every device reads the log in pages from its own cursor; another user's stays out.
        const auto first = server.get("reviews/log?limit=1", token);
        QCOMPARE(first.status, 200);
        QCOMPARE(first.json["reviews"].size(), std::size_t(1));
        QCOMPARE(first.json["reviews"][0]["operation_id"].get<std::string>(), std::string("r1"));
        QCOMPARE(first.json["reviews"][0]["deck_id"].get<std::string>(), std::string("D1"));
        QVERIFY(first.json["has_more"].get<bool>());
        const auto second =
            server.get("reviews/log?cursor=" + first.json["next_cursor"].get<std::string>(), token);
        QCOMPARE(second.json["reviews"].size(), std::size_t(1));
        QCOMPARE(second.json["reviews"][0]["operation_id"].get<std::string>(), std::string("r2"));
        QVERIFY(!second.json["has_more"].get<bool>());
        const auto after = server.get("reviews/log?cursor=" + second.json["next_cursor"].get<std::string>(), token);
        // With nothing new, the answer repeats the cursor it was given. A device can therefore
        // store next_cursor after each request without losing its place.
        QVERIFY(after.json["reviews"].empty());
        QCOMPARE(after.json["next_cursor"], second.json["next_cursor"]);
        QCOMPARE(server.get("reviews/log?cursor=-1", token).status, 400);
        const QString other = server.signIn(QStringLiteral("hal@example.org")).accessToken;
        QVERIFY(server.get("reviews/log", other).json["reviews"].empty());

        // A data file from before the log kept them: the deck is the card's present one, the
        // days come from the log itself, the interval and algorithm stay empty.
        if (!TestServer::onPostgres()) {
            server.restart([&] {
                SqliteConnection db(server.dataDir() + "/server.sqlite");
                // Removes the added columns, which readLog selects by name. That it works again
                // after the restart shows that opening the file put them back.
                backToSchema4(db);
                db.exec("PRAGMA user_version = 4");
            });
            const std::vector<Logged> backFilled = readLog();
            QCOMPARE(backFilled.size(), std::size_t(2));
            QCOMPARE(backFilled[0].deckId, QString("D1"));
            QVERIFY(!backFilled[0].elapsedDays);
            // Five minutes again, now worked out from the review times in the log. So r2 must have
            // been stored with the corrected time and not with the year 9999 it was sent with.
            QCOMPARE(qRound(*backFilled[1].elapsedDays * 24 * 60), 5);
            QVERIFY(!backFilled[1].previousInterval);
            QCOMPARE(backFilled[1].seq, backFilled[0].seq + 1);
        }

        const QString stranger = server.signIn(QStringLiteral("gil@example.org")).accessToken;
        Json foreign = review;
        foreign["operation_id"] = "r3";
        // Answered 404, the same as for a card that does not exist, so a user cannot learn which
        // ids others use. The new id r3 keeps the duplicate check out of it.
        QCOMPARE(server.post("reviews/submit", foreign, stranger).status, 404);
        QCOMPARE(server.get("reviews/preview?card_id=C1", stranger).status, 404);
    }

    // Taking a review back: the card's schedule returns to what it was before it, as a new
    // version every device pulls, and the review leaves the log for a removal after it. A
    // revert that would undo more than the review is refused; one of a review the server
    // never stored is recorded, so that a copy of the review arriving late is not stored.
    void reviewsAreTakenBack()
    {
        TestServer server;
        const auto session = server.signIn(QStringLiteral("ida@example.org"));
        const QString token = session.accessToken;
        // Needed for the direct queries below, which choose rows by user.
        const QString userId = toQString(session.user["id"].get<std::string>());
        const QString stranger = server.signIn(QStringLiteral("jon@example.org")).accessToken;
        // "spare" is a card with no review, for the case where the revert names a card other than
        // the reviewed one.
        push(server, token, Json::array({deckOp("d", "D1", 0, deckPayload("Words")), cardOp("s", "spare", 0, basicCard("D1"))}));
        // The same operation id and deck id as the first user's, on purpose: both are unique only
        // per user, and the pushes must not get in each other's way.
        push(server, stranger, Json::array({deckOp("d", "D1", 0, deckPayload("Words"))}));

        // Runs after the review, so it edits version 2. The second parameter is unused; all these
        // helpers share one signature so that the table of cases can hold them.
        const auto edit = [&](const std::string &card, const std::string &) {
            const auto results = push(server, token, Json::array({cardOp("e" + card, card, 2, basicCard("D1", "editado"))}));
            QCOMPARE(statusOf(results[0]), std::string("accepted"));
        };
        // The second review builds on version 2, left by the first. Its id differs by a suffix,
        // because the loop counts the plain ids in the log at the end.
        const auto reviewAgain = [&](const std::string &card, const std::string &op) {
            QCOMPARE(server.post("reviews/submit", reviewOf(op + "-again", card, 2, 4), token).status, 200);
        };
        // Blanks the columns in which the log keeps the schedules around a review, leaving the row
        // as it would be without them. The revert then has nothing to go back to.
        const auto forgetSchedules = [&](const std::string &, const std::string &op) {
            server.sql([&](server::SqlSession &db) {
                db.execute("UPDATE reviews SET before_sched = NULL, before_due = NULL, after_sched = NULL "
                           "WHERE user_id = $1 AND operation_id = $2",
                           userId, toQString(op));
            });
        };
        // Asks for the present version because this runs both after a review, when the card is at
        // 2, and without one, when it is still at 1.
        const auto deleteCard = [&](const std::string &card, const std::string &) {
            const std::int64_t version = storedCard(server, userId, card)->version;
            QCOMPARE(statusOf(push(server, token, Json::array({cardOp("x" + card, card, version, nullptr, "delete")}))[0]),
                     std::string("accepted"));
        };
        // Remembers the id so that the other user's log can be checked once the loop is done.
        std::string strangersReview;
        // The other user gets a card of the same id and reviews it under the same operation id.
        // Only the user then tells the two reviews apart.
        const auto strangerReviews = [&](const std::string &card, const std::string &op) {
            push(server, stranger, Json::array({cardOp("c" + card, card, 0, basicCard("D1"))}));
            QCOMPARE(server.post("reviews/submit", reviewOf(op, card), stranger).status, 200);
            strangersReview = op;
        };

        struct Case {
            const char *name;
            bool reviewed;  // the review reached the server
            // May be empty, meaning nothing happens in between; the loop tests for that before
            // calling it.
            std::function<void(const std::string &card, const std::string &op)> meanwhile;  // before the revert
            const char *namedCard;  // the card the revert names; the reviewed one when null
            int status;
            bool removed;     // the revert took the review out of the log, or was recorded
            int lateStatus;   // the review's submit sent again afterwards
        };
        // A late copy is answered 200 even where nothing is stored, so the device can drop it from
        // its queue. The two deleted cards differ there: where the review had arrived its id is
        // known and the answer is 200, while for the one that had not arrived the card is missing
        // and the answer is 404.
        const std::vector<Case> cases{
            {"right after the review", true, {}, nullptr, 200, true, 200},
            {"after an edit of the card's fields", true, edit, nullptr, 200, true, 200},
            {"after another review of the card", true, reviewAgain, nullptr, 409, false, 200},
            {"of a review logged without its schedules", true, forgetSchedules, nullptr, 409, false, 200},
            {"after the card was deleted", true, deleteCard, nullptr, 404, false, 200},
            {"naming another card", true, {}, "spare", 409, false, 200},
            {"of a review that never arrived", false, {}, nullptr, 200, true, 200},
            {"of a review that never arrived, of a deleted card", false, deleteCard, nullptr, 404, false, 404},
            {"of another user's review", false, strangerReviews, nullptr, 200, true, 200},
        };
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const Case &c = cases[i];
            // Each case has its own card and review id, numbered by its place in the table: C0
            // with r0, C1 with r1. What one case leaves behind does not disturb the next.
            const std::string card = "C" + std::to_string(i), op = "r" + std::to_string(i);
            push(server, token, Json::array({cardOp("c" + card, card, 0, basicCard("D1"))}));
            // Taken before the review; this is the schedule that a successful revert has to bring
            // back.
            const auto unreviewed = storedCard(server, userId, card);
            if (c.reviewed)
                QCOMPARE(server.post("reviews/submit", reviewOf(op, card), token).status, 200);
            if (c.meanwhile)
                c.meanwhile(card, op);
            // The state and both cursors are taken after whatever happened in between and just
            // before the revert, so that the differences found below come from the revert alone.
            const auto before = storedCard(server, userId, card);
            const std::string pulled = server.get("sync/pull", token).json["next_cursor"].get<std::string>();
            const std::string logged = server.get("reviews/log", token).json["next_cursor"].get<std::string>();

            const Json revert{{"operation_id", op}, {"card_id", c.namedCard ? c.namedCard : card}};
            const auto first = server.post("reviews/revert", revert, token);
            QVERIFY2(first.status == c.status, (std::string(c.name) + ": " + first.body).c_str());
            const auto again = server.post("reviews/revert", revert, token);
            // The second request must give the same status and the same body. As the card is read
            // only after both, the checks on its version also show that the repeat did not raise
            // it again.
            QVERIFY2(again.status == first.status && again.json == first.json, c.name);

            const auto after = storedCard(server, userId, card);
            if (c.removed && c.reviewed) {
                // In the plain case the card goes 1, 2 with the review, 3 with the revert. With
                // the edit in between it goes to 4: the schedule is that of version 1 while the
                // edited fields stay.
                QVERIFY2(after->version == before->version + 1, c.name);
                QVERIFY2(after->sched == unreviewed->sched && after->due == unreviewed->due, c.name);
                QVERIFY2(after->fields == before->fields, c.name);
            } else if (c.removed) {
                // Recorded for a review never stored: only a new version, so that a device
                // that missed the answer pulls the card as it is.
                QVERIFY2(after->version == before->version + 1, c.name);
                QVERIFY2(after->sched == before->sched && after->due == before->due, c.name);
                QVERIFY2(after->fields == before->fields, c.name);
            } else {
                // A refused revert leaves the version, schedule, due time and fields exactly as
                // they were.
                QVERIFY2(after == before, c.name);
            }
            if (first.status == 200) {
                const Json &answered = first.json["card"];
                QVERIFY2(answered["version"].get<std::int64_t>() == after->version, c.name);
                QVERIFY2(answered["due"].get<std::string>() == toStd(after->due), c.name);
                // The stored text is parsed first, so that spacing in it does not count as a
                // difference.
                QVERIFY2(answered["sched"] == Json::parse(toStd(after->sched)), c.name);
            }
            // Devices past the revert's place pull the card again and learn of the removal.
            const Json changes = server.get("sync/pull?cursor=" + pulled, token).json["changes"];
            // Exactly one change, or none after a refusal: the two identical requests together add
            // a single entry.
            QVERIFY2(changes.size() == std::size_t(c.removed ? 1 : 0), c.name);
            if (!changes.empty())
                QVERIFY2(changes[0]["card"]["version"].get<std::int64_t>() == after->version, c.name);
            const Json removal = server.get("reviews/log?cursor=" + logged, token).json;
            QVERIFY2(removal["reviews"].empty(), c.name);
            // "removed" is absent when there is nothing to report, hence the empty array as
            // default.
            QVERIFY2(texts(removal.value("removed", Json::array())) == (c.removed ? std::vector{op} : std::vector<std::string>()),
                     c.name);

            // A copy of the review arriving now stores nothing, whatever became of the revert.
            const auto late = server.post("reviews/submit", reviewOf(op, card), token);
            QVERIFY2(late.status == c.lateStatus, c.name);
            QVERIFY2(storedCard(server, userId, card) == after, c.name);
            // The log's page after the old cursor is the same as before the late copy, so neither
            // a review nor a second removal was added.
            QVERIFY2(server.get("reviews/log?cursor=" + logged, token).json == removal, c.name);
        }

        // From the start, a review taken back is gone and its removal is there once; the rest
        // stays. Reviews and removals are one feed: a page of one holds one of either.
        const Json whole = server.get("reviews/log?limit=1000", token).json;
        QVERIFY(!whole["has_more"].get<bool>());
        const std::vector<std::string> reviews = texts(whole["reviews"]);
        const std::vector<std::string> removed = texts(whole.value("removed", Json::array()));
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const std::string op = "r" + std::to_string(i);
            // A review remains only if it arrived and was not taken back, which in the table is
            // true of r2 to r5. One that never arrived must not appear just because its revert was
            // recorded.
            QVERIFY2(std::count(reviews.begin(), reviews.end(), op) == (cases[i].reviewed && !cases[i].removed ? 1 : 0),
                     cases[i].name);
            QVERIFY2(std::count(removed.begin(), removed.end(), op) == (cases[i].removed ? 1 : 0), cases[i].name);
        }
        std::vector<std::string> walkedReviews, walkedRemoved;
        std::string cursor = "0";
        for (bool more = true; more;) {
            const Json page = server.get("reviews/log?limit=1&cursor=" + cursor, token).json;
            const auto pageReviews = texts(page["reviews"]), pageRemoved = texts(page.value("removed", Json::array()));
            // The feed here has nine entries: r2 to r5 and r2-again as reviews, r0, r1, r6 and r8
            // as removals. With a limit of 1 each page must hold exactly one, whichever kind it
            // is.
            QCOMPARE(pageReviews.size() + pageRemoved.size(), std::size_t(1));
            walkedReviews.insert(walkedReviews.end(), pageReviews.begin(), pageReviews.end());
            walkedRemoved.insert(walkedRemoved.end(), pageRemoved.begin(), pageRemoved.end());
            // The cursor has to grow with each page; otherwise this loop would not end.
            QVERIFY(std::stoll(page["next_cursor"].get<std::string>()) > std::stoll(cursor));
            cursor = page["next_cursor"].get<std::string>();
            more = page["has_more"].get<bool>();
        }
        // Walking one by one gives the same lists in the same order as the single large page, and
        // ends at the same cursor.
        QCOMPARE(walkedReviews, reviews);
        QCOMPARE(walkedRemoved, removed);
        QCOMPARE(cursor, whole["next_cursor"].get<std::string>());

        // The other user's review of the same id stays theirs.
        const Json strangersLog = server.get("reviews/log", stranger).json;
        // The last case reverted r8 for the first user while the other user had a review r8. It is
        // still in that user's log, and no removal shows up there.
        QCOMPARE(texts(strangersLog["reviews"]), std::vector{strangersReview});
        QVERIFY(!strangersLog.contains("removed"));

        // One flaw each: both members missing, then one, an empty id, an id that is not text, and
        // ids of 129 characters. r0 and C0 are real, so the flaw alone brings the 400.
        for (const Json &malformed : {Json::object(), Json{{"operation_id", "r0"}}, Json{{"card_id", "C0"}},
                                      Json{{"operation_id", ""}, {"card_id", "C0"}},
                                      Json{{"operation_id", 7}, {"card_id", "C0"}},
                                      Json{{"operation_id", std::string(129, 'r')}, {"card_id", "C0"}},
                                      Json{{"operation_id", "r0"}, {"card_id", std::string(129, 'c')}}})
            QVERIFY2(server.post("reviews/revert", malformed, token).status == 400, malformed.dump().c_str());
        // The whole log is compared with the one read before, so the malformed requests have
        // recorded nothing.
        QCOMPARE(server.get("reviews/log?limit=1000", token).json, whole);
    }

    void speechJobsBecomeSignedMedia()
    {
        // Declared before the server so that it is destroyed after it: the speech program stays on
        // disk as long as the server might run it.
        QTemporaryDir tools;
        TestServer server([&](server::ServerOptions &options) {
            options.ttsCommand = TestServer::fakeSpeechProgram(tools.path());
            // Two recordings are allowed, just enough for the first one and its replacement. The
            // third request below meets the quota.
            options.audioQuota = 2;
            // The address goes through the server's own option parser and only publicUrl is taken
            // from the result. std::get throws if the parser returned something other than
            // options.
            const auto parsed = server::parseServerOptions({"--data", "x", "--public-url", "https://cards.example.org/base"});
            options.publicUrl = std::get<server::ServerOptions>(parsed).publicUrl;
        });
        const QString token = server.signIn(QStringLiteral("hal@example.org")).accessToken;
        push(server, token, Json::array({deckOp("d", "D1", 0, deckPayload("Words", "es")), cardOp("c", "C1", 0, basicCard("D1"))}));

        const auto queued = server.post("cards/C1/tts", Json::object(), token);
        // 202 means queued, not spoken: a worker does the job later, so the test polls the job's
        // status instead of expecting the media at once.
        QCOMPARE(queued.status, 202);
        const std::string job = "tts/jobs/" + queued.json["id"].get<std::string>();
        QTRY_COMPARE(server.get(job, token).json["status"].get<std::string>(), std::string("completed"));
        const std::string mediaId = server.get(job, token).json["media_id"].get<std::string>();

        // The card now names its audio, with a new version that pull hands to other devices.
        const auto card = pullAll(server, token, 200).back()["card"];
        // The finished job changed the card, which moved it to the end of the change log; that is
        // why the last change pulled is the card.
        QCOMPARE(card["tts_media_id"].get<std::string>(), mediaId);
        QCOMPARE(card["version"].get<int>(), 2);
        QCOMPARE(card["media"][0]["kind"].get<std::string>(), std::string("tts"));

        const auto media = server.get("cards/C1/media", token).json;
        QCOMPARE(media.size(), std::size_t(1));
        QCOMPARE(media[0]["status"].get<std::string>(), std::string("ready"));
        const std::string url = media[0]["url"].get<std::string>();
        // Links start with the public URL, whatever Host the request named.
        QVERIFY(url.starts_with("https://cards.example.org/base/v1/media/" + mediaId + "?expires="));
        // A client of its own, since the request has to carry a made-up Host header.
        httplib::Client client("127.0.0.1", server.port());
        const auto spoofed = client.Get("/v1/cards/C1/media", {{"Host", "evil.example"}, {"Authorization", "Bearer " + token.toStdString()}});
        QVERIFY(spoofed && spoofed->status == 200);
        QVERIFY(spoofed->body.find("evil") == std::string::npos);
        // Cuts off everything up to and including "/v1/", because TestServer::get takes paths
        // relative to it. The file is then fetched without a token: the signature in the link is
        // what grants access.
        const std::string path = url.substr(url.find("/v1/") + 4);
        const auto file = server.get(path);
        QCOMPARE(file.status, 200);
        // The fake speech program's output is the text it was given, so the body shows that the
        // card's front was spoken.
        QCOMPARE(file.body, std::string("hola"));
        QCOMPARE(file.contentType, std::string("audio/wav"));

        // Changes the last character to one that is certain to differ: a 0 becomes 1, anything
        // else becomes 0.
        const std::string forged = path.substr(0, path.size() - 1) + (path.back() == '0' ? '1' : '0');
        QCOMPARE(server.get(forged).status, 403);
        QCOMPARE(server.get("media/" + mediaId).status, 403);
        // Speaking the card again replaces its recording.
        const auto again = server.post("cards/C1/tts", Json::object(), token);
        QCOMPARE(again.status, 202);
        const std::string secondJob = "tts/jobs/" + again.json["id"].get<std::string>();
        QTRY_COMPARE(server.get(secondJob, token).json["status"].get<std::string>(), std::string("completed"));
        const auto replaced = server.get("cards/C1/media", token).json;
        QCOMPARE(replaced.size(), std::size_t(1));
        QCOMPARE(replaced[0]["id"], server.get(secondJob, token).json["media_id"]);
        // Counts the files on disk as well, since the answer above would look the same if the old
        // recording were left behind unlisted.
        QCOMPARE(QDir(server.dataDir() + "/media").entryList(QDir::Files).size(), 1);
        // The old link is still validly signed and not expired, so it gets past the signature
        // check and fails with 404 because the media is gone.
        QCOMPARE(server.get(path).status, 404);
        const auto quota = server.post("cards/C1/tts", Json::object(), token);
        QCOMPARE(quota.status, 429);
        // The waiting time comes as a header in text form and must be a positive number of
        // seconds.
        QVERIFY(std::stoll(quota.retryAfter) > 0);
        server.advance(24 * 3600 + 1);
        // One second past a day the same link gives 403 instead of 404: an expired link is refused
        // before the server says whether the media exists.
        QCOMPARE(server.get(path).status, 403);

        const QString stranger = server.signIn(QStringLiteral("ida@example.org")).accessToken;
        QCOMPARE(server.get("cards/C1/media", stranger).status, 404);
        QCOMPARE(server.get(job, stranger).status, 404);
    }

    // What one account may send is bounded; a push operation over a bound is rejected on its
    // own, so the rest of the push and the client's outbox carry on.
    void operationsOverTheLimitsAreRejected_data()
    {
        QTest::addColumn<QByteArray>("op");
        QTest::addColumn<QString>("error");
        // The operations are turned into text for the table and parsed again by the test. dump()
        // writes a NUL as an escape, so the byte array itself contains none.
        const auto text = [](const Json &json) { return QByteArray::fromStdString(json.dump()); };
        const std::string longId(129, 'x');
        QTest::newRow("operation id") << text(deckOp(longId, "D2", 0, deckPayload("Words"))) << "operation_id is too long";
        QTest::newRow("entity id of 100,000 characters")
            << text(deckOp("o1", std::string(100'000, 'x'), 0, deckPayload("Words"))) << "entity_id is too long";
        // 300,000 characters exceed 256 KiB, which is 262,144 bytes. The bounded-answer test
        // further down uses cards of 250,000 characters to stay just under it.
        QTest::newRow("card of 300 KB")
            << text(cardOp("o2", "C9", 0, basicCard("D1", std::string(300'000, 'a')))) << "card is larger than 256 KiB";
        Json description = deckPayload("Words");
        description["description"] = std::string(10'001, 'd');
        QTest::newRow("deck description") << text(deckOp("o3", "D3", 0, description)) << "deck description is too long";
        Json dependencies = Json::array();
        // None of these 101 ids was applied, which would be a reason to reject by itself. The
        // expected error is about their number, so that is checked first.
        for (int i = 0; i < 101; ++i)
            dependencies.push_back("dep" + std::to_string(i));
        QTest::newRow("dependencies") << text(deckOp("o4", "D4", 0, deckPayload("Words"), "upsert", dependencies))
                                      << "too many dependencies";
        // D1 is created by the operation before this one and stands at version 1, so a base of 7
        // cannot have come from the server.
        QTest::newRow("base version never handed out")
            << text(deckOp("o5", "D1", 7, deckPayload("Words"))) << "base_version is ahead of the entity's version";
        // Neither database keeps it alike (PostgreSQL's text cannot hold it at all).
        QTest::newRow("NUL in a field")
            << text(cardOp("o6", "C6", 0, basicCard("D1", std::string("ho\0la", 5)))) << "text holds a NUL character";
        // The length is passed along because a std::string made from the literal alone would end
        // at the NUL, and the id would be a plain "D".
        QTest::newRow("NUL in an id")
            << text(deckOp("o7", std::string("D\0", 2), 0, deckPayload("Words"))) << "text holds a NUL character";
    }

    void operationsOverTheLimitsAreRejected()
    {
        QFETCH(QByteArray, op);
        QFETCH(QString, error);
        TestServer server;
        const QString token = server.signIn(QStringLiteral("kai@example.org")).accessToken;
        // The bad operation sits between two good ones. The card after it still has to be
        // accepted, which shows that the push goes on past a rejection.
        const auto results = push(server, token, Json::array({deckOp("d", "D1", 0, deckPayload("Words")),
                                                              *parseJson(op), cardOp("c", "C1", 0, basicCard("D1"))}));
        QCOMPARE(statusOf(results[0]), std::string("accepted"));
        QCOMPARE(statusOf(results[1]), std::string("rejected"));
        QCOMPARE(toQString(results[1]["error"].get<std::string>()), error);
        QCOMPARE(statusOf(results[2]), std::string("accepted"));
    }

    void requestsOverTheLimitsAreRefused()
    {
        TestServer server([](server::ServerOptions &options) { options.content.cardsPerUser = 2; });
        const QString token = server.signIn(QStringLiteral("lea@example.org")).accessToken;
        Json many = Json::array();
        for (int i = 0; i < 1001; ++i)
            many.push_back(deckOp("o" + std::to_string(i), "D" + std::to_string(i), 0, deckPayload("Words")));
        // Here the whole request is refused, unlike a single operation over a bound. Posted
        // directly, since push() would abort on anything but 200.
        QCOMPARE(server.post("sync/push", Json{{"ops", many}}, token).status, 413);
        // Each of the 1001 operations was valid by itself, so an empty log shows that the number
        // is checked before any is applied.
        QVERIFY(server.get("sync/pull", token).json["changes"].empty());

        // The card quota: new cards beyond it are rejected, the cards there still change.
        const auto results = push(server, token, Json::array({deckOp("d", "D1", 0, deckPayload("Words")),
                                                              cardOp("c1", "C1", 0, basicCard("D1")),
                                                              cardOp("c2", "C2", 0, basicCard("D1")),
                                                              cardOp("c3", "C3", 0, basicCard("D1")),
                                                              cardOp("c4", "C1", 1, basicCard("D1", "adiós"))}));
        QCOMPARE(statusOf(results[2]), std::string("accepted"));
        // C1 and C2 fill the quota of two, so C3 is one too many. The last operation changes C1,
        // adds no card and goes through.
        QCOMPARE(statusOf(results[3]), std::string("rejected"));
        QCOMPARE(results[3]["error"].get<std::string>(), std::string("card quota reached"));
        QCOMPARE(statusOf(results[4]), std::string("accepted"));

        Json review{{"operation_id", "r1"}, {"device_id", "device-1"}, {"card_id", std::string(129, 'c')},
                    {"card_version", 1},    {"rating", 3},            {"reviewed_at", "2026-03-01T08:00:00.000Z"}};
        QCOMPARE(server.post("reviews/submit", review, token).status, 400);
        review["card_id"] = "C1";
        review["device_id"] = std::string(129, 'd');
        // C1 is at version 2 by now while the review says 1, which would be a 409. The 400 shows
        // that the length is checked before the version.
        QCOMPARE(server.post("reviews/submit", review, token).status, 400);
        // A real code is requested first, so that the device id is the only thing wrong with the
        // sign-in.
        server.post("auth/request-code", Json{{"email", "lea@example.org"}});
        const Json verify{{"email", "lea@example.org"}, {"code", toStd(server.lastCode("lea@example.org"))},
                          {"device_id", std::string(129, 'd')}, {"device_name", "linux"}};
        QCOMPARE(server.post("auth/verify-code", verify, token).status, 400);
    }

    // Decks and the size of an account's content have quotas beside the cards'; deleting what
    // the account never had is accepted and stores nothing.
    void quotasBoundWhatAnAccountStores()
    {
        TestServer server([](server::ServerOptions &options) {
            options.content.decksPerUser = 2;
            options.content.contentBytesPerUser = 2'000;
        });
        const QString token = server.signIn(QStringLiteral("max@example.org")).accessToken;
        const auto decks = push(server, token, Json::array({deckOp("d1", "D1", 0, deckPayload("Words")),
                                                            deckOp("d2", "D2", 0, deckPayload("More")),
                                                            deckOp("d3", "D3", 0, deckPayload("Too many")),
                                                            deckOp("d4", "D1", 1, deckPayload("Renamed"))}));
        // D1 and D2 use up the quota of two. Renaming D1 afterwards is still accepted, as it adds
        // no deck.
        QCOMPARE(statusOf(decks[2]), std::string("rejected"));
        QCOMPARE(decks[2]["error"].get<std::string>(), std::string("deck quota reached"));
        QCOMPARE(statusOf(decks[3]), std::string("accepted"));

        const auto cards = push(server, token, Json::array({cardOp("c1", "C1", 0, basicCard("D1", std::string(1'500, 'a'))),
                                                            cardOp("c2", "C2", 0, basicCard("D1", std::string(500, 'b'))),
                                                            cardOp("c3", "C1", 1, basicCard("D1", "short")),
                                                            cardOp("c4", "C2", 0, basicCard("D1", std::string(500, 'b')))}));
        QCOMPARE(statusOf(cards[0]), std::string("accepted"));
        // The two fronts alone come to 1,500 + 500 = 2,000 bytes, the whole quota, and the backs
        // and other content push it over. Shortening C1 then frees room, and the same content for
        // C2 is accepted under a new operation id.
        QCOMPARE(statusOf(cards[1]), std::string("rejected"));
        QCOMPARE(cards[1]["error"].get<std::string>(), std::string("content quota reached"));
        QCOMPARE(statusOf(cards[2]), std::string("accepted"));
        QCOMPARE(statusOf(cards[3]), std::string("accepted"));

        // Counted before the deletes so that the number can be compared after them: 50 accepted
        // deletes must not leave 50 tombstones in the log.
        const std::size_t changes = pullAll(server, token, 200).size();
        Json deletes = Json::array();
        for (int i = 0; i < 50; ++i)
            deletes.push_back(cardOp("x" + std::to_string(i), "never-" + std::to_string(i), 1, nullptr, "delete"));
        for (const Json &result : push(server, token, deletes))
            QCOMPARE(statusOf(result), std::string("accepted"));
        QCOMPARE(pullAll(server, token, 200).size(), changes);
        // Nothing was stored for the card, but the operation's id was remembered all the same.
        QCOMPARE(statusOf(push(server, token, Json::array({deletes[0]}))[0]), std::string("duplicate"));

        // A data file from before the content was measured is measured when it is opened.
        if (!TestServer::onPostgres()) {
            server.restart([&] {
                SqliteConnection db(server.dataDir() + "/server.sqlite");
                // Taken out in addition to what backToSchema4 removes, because the file is to look
                // older still. The version is written after that call, which leaves its own number
                // behind.
                db.exec("ALTER TABLE users DROP COLUMN content_bytes");
                db.exec("DROP INDEX idx_applied_ops_time");
                backToSchema4(db);
                db.exec("PRAGMA user_version = 2");
            });
            const auto measured =
                push(server, token, Json::array({cardOp("c5", "C5", 0, basicCard("D1", std::string(1'500, 'c')))}));
            // C2's 500 bytes plus 1,500 go over the quota once the rest is added. On their own the
            // 1,500 would fit, as they did for C1 at the start, so the refusal proves that the
            // content already there was counted.
            QCOMPARE(measured[0]["error"].get<std::string>(), std::string("content quota reached"));
        }

        // Applied operation ids are forgotten after a while; a repeat is then applied again.
        server.advance((server::SyncService::appliedOperationDays + 1) * 24 * 3600);
        // Signs in again after the clock has jumped by days, so the test does not depend on how
        // long the first access token lasts.
        const QString later = server.signIn(QStringLiteral("max@example.org")).accessToken;
        // deletes[1] was applied before the jump and is accepted, not answered as a duplicate.
        QCOMPARE(statusOf(push(server, later, Json::array({deletes[1]}))[0]), std::string("accepted"));
        server.sql([](server::SqlSession &db) {
            // One row is left, the operation just applied: the old ids are really deleted from the
            // table and not merely ignored.
            QCOMPARE(db.query("SELECT COUNT(*) FROM applied_ops").integerOrZero(), 1);
        });
    }

    // A small request cannot make a huge answer: once a push's results carry about 16 MiB
    // of entity states, the rest is answered "send again" unapplied; a page of pull ends there.
    void answersAreBounded()
    {
        TestServer server;
        const QString token = server.signIn(QStringLiteral("ned@example.org")).accessToken;
        push(server, token, Json::array({deckOp("d", "D1", 0, deckPayload("Words")),
                                         cardOp("c", "C1", 0, basicCard("D1", std::string(250'000, 'a')))}));
        // Each repeat is tiny, having no payload, but as a duplicate it is answered with the
        // card's full 250,000 characters. A hundred of them would make about 25 MB.
        Json repeats = Json::array();
        for (int i = 0; i < 100; ++i)
            repeats.push_back(cardOp("c", "C1", 0, nullptr));
        const auto answer = server.post("sync/push", Json{{"ops", repeats}}, token);
        QCOMPARE(answer.status, 200);
        // The extra 300,000 bytes leave room for the one card that crosses the bound and for the
        // short answers after it.
        QVERIFY2(answer.body.size() < server::maxAnswerBytes + 300'000, std::to_string(answer.body.size()).c_str());
        const Json &results = answer.json["results"];
        QCOMPARE(results.size(), repeats.size());
        QCOMPARE(statusOf(results.front()), std::string("duplicate"));
        // The answers still cover each operation in order. The ones past the bound carry no state,
        // and the client may send them again.
        QCOMPARE(statusOf(results.back()), std::string("retryable_error"));
        QCOMPARE(results.back()["operation_id"].get<std::string>(), std::string("c"));

        // A page of pull ends early at the same size; the next page goes on from there.
        for (int round = 0; round < 5; ++round) {
            // Fifteen cards of 250,000 characters are under 4 MB, so each push stays well below
            // the bound, both in what it sends and in the states its answer carries.
            Json cards = Json::array();
            for (int i = 0; i < 15; ++i) {
                const std::string id = std::to_string(round) + "-" + std::to_string(i);
                cards.push_back(cardOp("c" + id, "C" + id, 0, basicCard("D1", std::string(250'000, 'a'))));
            }
            push(server, token, cards);
        }
        const auto first = server.get("sync/pull", token);
        QVERIFY2(first.body.size() < server::maxAnswerBytes + 300'000, std::to_string(first.body.size()).c_str());
        QVERIFY(first.json["has_more"].get<bool>());
        int pages = 0;
        // The deck, the first card and 5 times 15 more make 77 changes, far below the limit of
        // 200. With 76 large cards they come to about 19 MB, more than one page may hold and less
        // than two, so the size alone makes it 2 pages.
        QCOMPARE(pullAll(server, token, 200, &pages).size(), std::size_t(2 + 75));
        QCOMPARE(pages, 2);
    }

    // One deadline per job over every voice it tries; a card too long to speak is refused.
    void speechJobsEndByTheirDeadline()
    {
        QTemporaryDir tools;
        // With exec the sleep takes the shell's place, so ending that one process ends the wait
        // instead of leaving a sleep behind.
        const QString hanging = TestServer::speechProgram(tools.path(), "hanging-speech", "exec sleep 30\n");
        TestServer server([&](server::ServerOptions &options) {
            options.ttsCommand = hanging;
            options.speech.jobDeadline = std::chrono::milliseconds(300);
        });
        const QString token = server.signIn(QStringLiteral("mia@example.org")).accessToken;
        push(server, token, Json::array({deckOp("d", "D1", 0, deckPayload("Words", "es-MX")),
                                         cardOp("c1", "C1", 0, basicCard("D1")),
                                         cardOp("c2", "C2", 0, basicCard("D1", std::string(2001, 'a')))}));
        const auto queued = server.post("cards/C1/tts", Json::object(), token);
        QCOMPARE(queued.status, 202);
        const std::string job = "tts/jobs/" + queued.json["id"].get<std::string>();
        // Three voices (es-mx, es, the default) share the 300 ms; each alone would wait 30 s.
        QTRY_COMPARE_WITH_TIMEOUT(server.get(job, token).json["status"].get<std::string>(), std::string("failed"), 3000);
        QCOMPARE(server.get(job, token).json["error"].get<std::string>(), std::string("speech timed out"));

        // Refused when it is asked for, with no job queued. The text has 2001 characters and is
        // otherwise an ordinary card.
        QCOMPARE(server.post("cards/C2/tts", Json::object(), token).status, 413);
    }

    // Users take turns: a long queue of one user does not hold back another's job. The jobs
    // wait in the database, so this holds for every server on it.
    void speechJobsAreTakenInTurns()
    {
        QTemporaryDir tools;
        // The program appends each text it speaks to this file, which gives the test the order in
        // which the jobs were taken.
        const QString spoken = tools.filePath("spoken.log");
        // Slow enough for the queue to fill while the first job runs; it notes what it spoke.
        const QString program = TestServer::speechProgram(
            tools.path(), "slow-speech",
            "sleep 0.3\n{ cat \"$in\"; echo; } >> '" + spoken.toUtf8() + "'\ncat \"$in\" > \"$out\"\n");
        TestServer server([&](server::ServerOptions &options) {
            options.ttsCommand = program;
            // A single worker takes one job after another, so the lines in the file are in the
            // order of the queue. With two, jobs could finish out of turn.
            options.speech.workers = 1;
        });
        QHash<std::string, QString> tokens;
        for (const auto &[user, cards] : std::vector<std::pair<std::string, std::vector<std::string>>>{
                 {"ann", {"a1", "a2", "a3"}}, {"bob", {"b1", "b2"}}, {"cat", {"c1"}}}) {
            tokens[user] = server.signIn(QString::fromStdString(user + "@example.org")).accessToken;
            // Each user has a deck named D; the ids do not clash across accounts. The cards'
            // fronts equal their ids, so a line in the file names its card.
            Json ops = Json::array({deckOp(user, "D", 0, deckPayload("Words", "en"))});
            for (const std::string &card : cards)
                ops.push_back(cardOp(card, card, 0, basicCard("D", card)));
            push(server, tokens[user], ops);
        }
        for (const std::string card : {"a1", "a2", "a3", "b1", "c1", "b2"}) {
            server.advance(1);  // queued one after the other
            QCOMPARE(server.post("cards/" + card + "/tts", Json::object(), tokens[card.substr(0, 1) == "a"   ? "ann"
                                                                                  : card.substr(0, 1) == "b" ? "bob"
                                                                                                             : "cat"])
                         .status,
                     202);
        }
        // Gives an empty list while the file does not exist yet, so it can be polled from the
        // start.
        const auto taken = [&] {
            QFile log(spoken);
            return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts)
                                                 : QStringList();
        };
        // Six jobs of at least 0.3 s one after another take about 2 s; the 20 s leave room for a
        // slow machine.
        QTRY_COMPARE_WITH_TIMEOUT(taken().size(), 6, 20'000);
        // Queued as a1, a2, a3, b1, c1, b2. Each user's first job goes before anyone's second: a1,
        // b1, c1, then a2, b2, then a3. Within a round, the job queued earlier comes first.
        QCOMPARE(taken(), (QStringList{"a1", "b1", "c1", "a2", "b2", "a3"}));
    }

    void speechWithoutAProgramIsUnavailable()
    {
        TestServer server;
        const QString token = server.signIn(QStringLiteral("jon@example.org")).accessToken;
        push(server, token, Json::array({deckOp("d", "D1", 0, deckPayload("Words")), cardOp("c", "C1", 0, basicCard("D1"))}));
        QCOMPARE(server.post("cards/C1/tts", Json::object(), token).status, 503);
        // A missing card is reported as 404 even though nothing could be spoken anyway, so the
        // card is looked up before the program.
        QCOMPARE(server.post("cards/C2/tts", Json::object(), token).status, 404);
        // A job another server on the database queued waits for one that can speak: this
        // one does not take it (to fail it).
        const QString userId = toQString(server.get("me", token).json["id"].get<std::string>());
        // Puts a queued row straight into the table, the way it would look if some other server
        // had accepted the request.
        server.sql([&](server::SqlSession &db) {
            db.execute("INSERT INTO tts_jobs (id, user_id, card_id, locale, status, created_at, updated_at) "
                       "VALUES ('elsewhere', $1, 'C1', 'en', 'queued', $2, $2)",
                       userId, formatTimestamp(server.now()));
        });
        QTest::qWait(1'500);  // past a worker's look for jobs queued elsewhere
        // Still queued means that it was neither taken nor marked as failed by this server.
        QCOMPARE(server.get("tts/jobs/elsewhere", token).json["status"].get<std::string>(), std::string("queued"));
    }
};

// The guiless main runs the tests with a QCoreApplication, so no display is needed. The moc file
// is included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(ServerContentTest)
#include "test_server_content.moc"
