/*
 * Sends sync messages through their encoder, JSON text and their decoder, and checks that what is
 * read equals what was sent. The helpers at the top build filled rows, and overTheWire makes the
 * trip through text. The decoders meet bad input in two ways, and both are fixed here:
 * decodeOperation reads a wrong member as empty, while the decoders of snapshots, pages, contents
 * and reviews throw MalformedMessage with a reason that names the trouble.
 */
#include "domain/scheduler.h"
#include "protocol/content.h"
#include "protocol/malformed_message.h"
#include "protocol/pull.h"
#include "protocol/push.h"
#include "protocol/review_log.h"
#include "protocol/review_submission.h"
#include "protocol/snapshots.h"
#include "records/operation_words.h"

#include <QTest>

#include <functional>

using namespace mnemara;
using namespace mnemara::protocol;

namespace {

// The builders put this id on their rows and the tests hand the same one to the decoders that take
// an account, so sent and read rows can agree on it.
const QString account = QStringLiteral("acct");

DeckRow deck(const QString &id)
{
    // The guillemets, the accented letter and the line break make the trip depend on correct UTF-8
    // and JSON escaping.
    return DeckRow{account, id, QStringLiteral("Español «A1»"), QStringLiteral("line one\nline two"),
                   QStringLiteral("#6750A4"), QStringLiteral("es"), QStringLiteral("en"), 4,
                   QStringLiteral("2026-01-02T03:04:05.000Z"), QStringLiteral("2026-02-03T04:05:06.000Z")};
}

CardRow card(const QString &id, bool withAudio)
{
    // Inside this function the name means the row and hides the function itself.
    CardRow card;
    card.accountId = account;
    card.id = id;
    card.deckId = QStringLiteral("D1");
    card.cardType = QStringLiteral("cloze");
    // The members are not in alphabetical order and contentsRoundTrip compares this as text, so
    // their order has to survive. The outer spaces in "extra" must survive as well: trimming on
    // the way would fail that test.
    card.fieldsJson = QStringLiteral(R"({"text":"{{c1::el gato}} duerme","extra":"  kept as typed  "})");
    card.tagsJson = QStringLiteral(R"(["animals","a1"])");
    card.mediaJson = QStringLiteral(R"([{"id":"m1","kind":"tts","status":"ready","created_at":"2026-01-01"}])");
    // Tests use the row with and without these two members, so that absent audio is also shown to
    // stay absent. The id is that of the entry in mediaJson.
    if (withAudio) {
        card.ttsMediaId = QStringLiteral("m1");
        card.ttsMediaSlug = QStringLiteral("el-gato");
    }
    card.version = 9;
    // "fsrs" is deliberately unlike the "sm2" state that snapshotDefaults expects for a missing
    // member, so a state lost on the way cannot pass for the one sent.
    card.schedJson = SchedState::freshFor(QStringLiteral("fsrs")).encode();
    card.due = QStringLiteral("2026-03-04T05:06:07.000Z");
    card.createdAt = QStringLiteral("2026-01-02T03:04:05.000Z");
    card.updatedAt = QStringLiteral("2026-02-03T04:05:06.000Z");
    return card;
}

TombstoneRow tombstone(const QString &type, const QString &id)
{
    return TombstoneRow{account, type, id, 7, QStringLiteral("op-9"), QStringLiteral("2026-04-05T06:07:08.000Z")};
}

// Every shape goes to text and back (as it travels), and reads as what was sent.
Json overTheWire(const Json &json)
{
    // The text comes straight from dump(), so it is expected to parse, and the result is
    // dereferenced without a check.
    return *parseJson(toQString(json.dump()));
}

// Takes the decoding as a function so that it runs inside the try block here. Only
// MalformedMessage is caught; an exception of another type leaves the helper and does not count as
// the expected failure.
void expectMalformed(const std::function<void()> &decode, const QString &reason)
{
    try {
        decode();
        // QFAIL returns from this helper and not from the calling test, so a loop over cases goes
        // on after it; the expected reason in the text tells which case it was.
        QFAIL(qPrintable(QStringLiteral("no failure, expected \"%1\"").arg(reason)));
    } catch (const MalformedMessage &error) {
        QCOMPARE(error.reason(), reason);
    }
}

} // namespace

class ProtocolTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void entityStatesRoundTrip()
    {
        // Each state sets one member at most, and the last sets none, so the checks also show that
        // unset members stay unset.
        const std::vector<EntityState> states{
            {.deck = deck(QStringLiteral("D1"))},
            {.card = card(QStringLiteral("C1"), true)},
            {.card = card(QStringLiteral("C2"), false)},
            {.tombstone = tombstone(entity_kinds::deck, QStringLiteral("D2"))},
            {.tombstone = tombstone(entity_kinds::card, QStringLiteral("C3"))},
            {},
        };
        for (const EntityState &state : states) {
            // addEntityState adds to an object it is given. Starting from an object lets a state
            // with nothing set travel as an object and not as null.
            Json json = Json::object();
            addEntityState(json, state);
            const EntityState read = decodeEntityState(account, overTheWire(json));
            QCOMPARE(read.deck, state.deck);
            QCOMPARE(read.card, state.card);
            QCOMPARE(read.tombstone, state.tombstone);
        }
    }

    void pushOperationsRoundTrip()
    {
        // The cases vary what may be absent: dependencies go from none to two, and a removal has
        // no content. That must read back as nullopt, which is not the same as a JSON null.
        const std::vector<PushOperation> operations{
            {QStringLiteral("o1"), QStringLiteral("dev"), 1, {}, entity_kinds::deck, QStringLiteral("D1"),
             entity_kinds::upsert, 0, parseJson(encodeContent(deck(QStringLiteral("D1"))))},
            {QStringLiteral("o2"), QStringLiteral("dev"), 2, {QStringLiteral("o1")}, entity_kinds::card,
             QStringLiteral("C1"), entity_kinds::upsert, 3, parseJson(encodeContent(card(QStringLiteral("C1"), false)))},
            {QStringLiteral("o3"), QStringLiteral("dev"), 3, {QStringLiteral("o1"), QStringLiteral("o2")},
             entity_kinds::card, QStringLiteral("C1"), entity_kinds::remove, 4, std::nullopt},
            {QStringLiteral("o4"), QStringLiteral("dev"), 4, {}, entity_kinds::deck, QStringLiteral("D1"),
             entity_kinds::remove, 5, std::nullopt},
        };
        for (const PushOperation &sent : operations) {
            const PushOperation read = decodeOperation(overTheWire(encodeOperation(sent)));
            QCOMPARE(read.operationId, sent.operationId);
            QCOMPARE(read.deviceId, sent.deviceId);
            QCOMPARE(read.clientSequence, sent.clientSequence);
            QCOMPARE(read.dependencies, sent.dependencies);
            QCOMPARE(read.entityType, sent.entityType);
            QCOMPARE(read.entityId, sent.entityId);
            QCOMPARE(read.action, sent.action);
            QCOMPARE(read.baseVersion, sent.baseVersion);
            QCOMPARE(read.content, sent.content);
        }
        // What a hostile or older client sends reads as empty, never as a failure: the
        // server's rules refuse it by name.
        const PushOperation odd = decodeOperation(
            Json{{"operation_id", 5}, {"dependencies", {"a", 2, nullptr}}, {"base_version", "3"}, {"entity_type", "card"},
                 {"card", nullptr}});
        // Each wrong member gives its own empty value: the number 5 is no operation id, the text
        // "3" gives base version 0, and a null card is no content.
        QVERIFY(!odd.operationId);
        // Only the entries that are not text are dropped from the list; "a" is kept.
        QCOMPARE(odd.dependencies, QStringList{"a"});
        QCOMPARE(odd.baseVersion, 0);
        QVERIFY(!odd.content);
        // Even a message that is no object at all reads as an empty operation, without an
        // exception.
        QVERIFY(!decodeOperation(Json::array()).operationId);
    }

    void pushResultsRoundTrip()
    {
        // An accepted result may carry no row, only the entity's type, id and new version. It is
        // placed last in the list below, where read.back() finds it.
        PushResult versionOnly{QStringLiteral("o5"), push_status::accepted, std::nullopt, {}, entity_kinds::card,
                               QStringLiteral("C1"), 12};
        // The results with a row leave entityVersion unset, and the loop checks that it is not
        // filled from the row. One result has no operation id, as for an operation that came
        // without one.
        const std::vector<PushResult> results{
            {QStringLiteral("o1"), push_status::accepted, std::nullopt, {.deck = deck(QStringLiteral("D1"))}, {}, {}, {}},
            {QStringLiteral("o2"), push_status::duplicate, std::nullopt, {.card = card(QStringLiteral("C1"), true)}, {},
             {}, {}},
            {QStringLiteral("o3"), push_status::conflict, std::nullopt,
             {.tombstone = tombstone(entity_kinds::card, QStringLiteral("C1"))}, {}, {}, {}},
            {QStringLiteral("o4"), push_status::rejected, QStringLiteral("deck not found"), {}, {}, {}, {}},
            {std::nullopt, push_status::rejected, QStringLiteral("missing operation_id"), {}, {}, {}, {}},
            {QStringLiteral("o6"), push_status::retryableError, QStringLiteral("dependency not applied"), {}, {}, {}, {}},
            versionOnly,
        };
        Json list = Json::array();
        for (const PushResult &result : results)
            list.push_back(encodeResult(result));
        const std::vector<PushResult> read = decodePushAnswer(account, overTheWire(Json{{"results", list}}));
        // A difference in size ends the test here, before the loop reads as many entries as were
        // sent.
        QCOMPARE(read.size(), results.size());
        for (std::size_t i = 0; i < results.size(); ++i) {
            QCOMPARE(read[i].operationId, results[i].operationId);
            QCOMPARE(read[i].status, results[i].status);
            QCOMPARE(read[i].error, results[i].error);
            QCOMPARE(read[i].state.deck, results[i].state.deck);
            QCOMPARE(read[i].state.card, results[i].state.card);
            QCOMPARE(read[i].state.tombstone, results[i].state.tombstone);
            QCOMPARE(read[i].entityVersion, results[i].entityVersion);
        }
        QCOMPARE(read.back().entityId, QStringLiteral("C1"));
        // An absent list and a null one both mean no results, while a value of another type, such
        // as the text "none", is malformed.
        QVERIFY(decodePushAnswer(account, Json::object()).empty());
        QVERIFY(decodePushAnswer(account, Json{{"results", nullptr}}).empty());
    }

    void pullPagesRoundTrip()
    {
        PullPage sent;
        // The action travels beside the state, so a removal is paired with a tombstone and an
        // upsert with a row.
        sent.changes = {
            {entity_kinds::upsert, {.deck = deck(QStringLiteral("D1"))}},
            {entity_kinds::upsert, {.card = card(QStringLiteral("C1"), true)}},
            {entity_kinds::remove, {.tombstone = tombstone(entity_kinds::deck, QStringLiteral("D2"))}},
        };
        sent.nextCursor = QStringLiteral("42");
        sent.hasMore = true;
        const PullPage read = decodePage(account, overTheWire(encodePage(sent)));
        QCOMPARE(read.nextCursor, sent.nextCursor);
        QCOMPARE(read.hasMore, true);
        QCOMPARE(read.changes.size(), sent.changes.size());
        for (std::size_t i = 0; i < sent.changes.size(); ++i) {
            QCOMPARE(read.changes[i].action, sent.changes[i].action);
            QCOMPARE(read.changes[i].state.deck, sent.changes[i].state.deck);
            QCOMPARE(read.changes[i].state.card, sent.changes[i].state.card);
            QCOMPARE(read.changes[i].state.tombstone, sent.changes[i].state.tombstone);
        }
        // A default page is the last one of a pull: no changes, no cursor and nothing more to
        // fetch. The cursor must read as unset, not as an empty text.
        const PullPage last = decodePage(account, overTheWire(encodePage(PullPage{})));
        QVERIFY(last.changes.empty());
        QVERIFY(!last.nextCursor);
        QVERIFY(!last.hasMore);
    }

    void reviewsRoundTrip()
    {
        // Card version and rating are different numbers, so an exchange of the two would show.
        const ReviewSubmission sent{QStringLiteral("op"), QStringLiteral("dev"), QStringLiteral("C1"), 3, 4,
                                    QStringLiteral("2026-05-01T09:30:00.000Z")};
        const ReviewSubmission read = decodeSubmission(overTheWire(encodeSubmission(sent)));
        QCOMPARE(read.operationId, sent.operationId);
        QCOMPARE(read.deviceId, sent.deviceId);
        QCOMPARE(read.cardId, sent.cardId);
        QCOMPARE(read.cardVersion, sent.cardVersion);
        QCOMPARE(read.rating, sent.rating);
        QCOMPARE(read.reviewedAt, sent.reviewedAt);

        const CardRow reviewed = card(QStringLiteral("C1"), true);
        QCOMPARE(decodeReviewAnswer(account, overTheWire(encodeReviewAnswer({reviewed}))).card, std::optional(reviewed));
        // An answer without a card is valid and reads as none; it does not throw.
        QVERIFY(!decodeReviewAnswer(account, overTheWire(encodeReviewAnswer({}))).card);

        const ReviewRevert revert = decodeRevert(overTheWire(encodeRevert({QStringLiteral("op"), QStringLiteral("C1")})));
        QCOMPARE(revert.operationId, QStringLiteral("op"));
        QCOMPARE(revert.cardId, QStringLiteral("C1"));
    }

    void reviewLogPagesRoundTrip()
    {
        ReviewLogPage sent;
        // An unset number and 0.0 must stay apart, as the first review shows with one of each. The
        // rows are compared with ==, so 2.0208333333333335 has to be written with enough digits to
        // give the same double again. The third review checks that empty texts are accepted.
        sent.reviews = {
            {"r1", "C1", "D1", 3, "2026-05-01T09:30:00.000Z", std::nullopt, 0.0, "sm2"},
            {"r2", "C1", "D1", 1, "2026-05-03T10:00:00.000Z", 2.0208333333333335, 1.0, "fsrs"},
            {"r3", "C9", "", 4, "2026-05-04T00:00:00.000Z", std::nullopt, std::nullopt, ""},
        };
        // Removed reviews travel as bare operation ids in a list of their own.
        sent.removed = {"r0", "r9"};
        sent.nextCursor = "3";
        sent.hasMore = true;
        const ReviewLogPage read = decodeReviewLogPage(overTheWire(encodeReviewLogPage(sent)));
        QVERIFY(read.reviews == sent.reviews);
        QCOMPARE(read.removed, sent.removed);
        QCOMPARE(read.nextCursor, sent.nextCursor);
        QVERIFY(read.hasMore);
        QVERIFY(decodeReviewLogPage(overTheWire(encodeReviewLogPage({}))).reviews.empty());
    }

    void contentsRoundTrip()
    {
        const DeckRow sentDeck = deck(QStringLiteral("D1"));
        // Content has no account or entity id, so the decoder gets only the JSON, and the values
        // that can be edited are compared one by one.
        const DeckValues readDeck = decodeDeckContent(*parseJson(encodeContent(sentDeck)));
        QCOMPARE(readDeck.name, sentDeck.name);
        QCOMPARE(readDeck.description, sentDeck.description);
        QCOMPARE(readDeck.color, sentDeck.color);
        QCOMPARE(readDeck.language, sentDeck.language);
        QCOMPARE(readDeck.translationLanguage, sentDeck.translationLanguage);

        const CardRow sentCard = card(QStringLiteral("C1"), false);
        const CardContent readCard = decodeCardContent(*parseJson(encodeContent(sentCard)));
        QCOMPARE(readCard.deckId, sentCard.deckId);
        QCOMPARE(readCard.cardType, sentCard.cardType);
        QCOMPARE(readCard.fieldsJson, sentCard.fieldsJson);
        QCOMPARE(readCard.tagsJson, sentCard.tagsJson);
        QCOMPARE(readCard.fields.get(QStringLiteral("extra")), QStringLiteral("  kept as typed  "));

        // The same content in another member order is the same edit.
        QVERIFY(sameContent(QStringLiteral(R"({"a":1,"b":[2]})"), QStringLiteral(R"({"b":[2],"a":1})")));
        QVERIFY(!sameContent(QStringLiteral(R"({"a":1})"), QStringLiteral(R"({"a":2})")));
        // Text that does not parse equals nothing, not even itself, so two unreadable contents are
        // never taken for the same edit.
        QVERIFY(!sameContent(QStringLiteral("{"), QStringLiteral("{")));
    }

    void malformedMessagesNameTheirMember()
    {
        // The reason is compared word for word, so a change to a message's wording has to be made
        // here too. In the nested braces, {1} builds an array and {{"front", 1}} an object, which
        // is why the first gives "tags must be texts" and the second names the field.
        const struct {
            std::function<void()> decode;
            QString reason;
        } cases[] = {
            {[] { decodeDeck(account, Json{{"name", "no id"}}); }, "a snapshot has no text \"id\""},
            {[] { decodeDeck(account, Json::array()); }, "a snapshot is not an object"},
            {[] { decodeCard(account, Json{{"id", "C"}, {"fields", "text"}}); },
             "snapshot member \"fields\" has the wrong type"},
            {[] { decodeCard(account, Json{{"id", "C"}, {"version", "3"}}); },
             "snapshot member \"version\" has the wrong type"},
            {[] { decodePage(account, Json{{"changes", Json::object()}}); }, "\"changes\" is not an array"},
            {[] { decodePage(account, Json{{"changes", {Json{{"action", "upsert"}, {"card", {{"id", 7}}}}}}}); },
             "a snapshot has no text \"id\""},
            {[] { decodePushAnswer(account, Json{{"results", "none"}}); }, "\"results\" is not an array"},
            {[] { decodeReviewLogPage(Json{{"reviews", {Json{{"card_id", "C"}}}}}); },
             "a logged review has no text \"operation_id\" or \"card_id\""},
            {[] { decodeReviewLogPage(Json{{"removed", {"r1", 7}}}); }, "a removed review is not an operation id"},
            {[] { decodeRevert(Json{{"operation_id", "o"}}); }, "missing card_id"},
            {[] { decodeDeckContent(Json{{"description", "no name"}}); }, "name must be text"},
            {[] { decodeDeckContent(Json{{"name", "N"}, {"language", 5}}); }, "language must be text"},
            {[] { decodeCardContent(Json{{"deck_id", "D"}, {"fields", Json::array()}}); }, "fields must be an object"},
            {[] { decodeCardContent(Json{{"fields", {{"front", 1}}}}); }, "field front must be text"},
            {[] { decodeCardContent(Json{{"fields", Json::object()}, {"tags", "a"}}); }, "tags must be an array"},
            {[] { decodeCardContent(Json{{"fields", Json::object()}, {"tags", {1}}}); }, "tags must be texts"},
            {[] { decodeSubmission(Json{{"operation_id", "o"}, {"device_id", "d"}, {"card_version", 1}}); },
             "missing card_id"},
            {[] {
                 // Every member is present, but the version is text. This decoder reports a wrong
                 // type as missing, where the snapshot decoder above speaks of the wrong type.
                 decodeSubmission(Json{{"operation_id", "o"}, {"device_id", "d"}, {"card_id", "c"},
                                       {"card_version", "1"}, {"rating", 3}, {"reviewed_at", "t"}});
             },
             "missing card_version"},
        };
        // Each entry is run even when an earlier one failed, since the helper's checks return only
        // from the helper.
        for (const auto &entry : cases)
            expectMalformed(entry.decode, entry.reason);
    }

    // Absent members take the table's defaults; numbers are whole and clamped.
    void snapshotDefaults()
    {
        // A null "due" is accepted like an absent one, and 3.9 loses its fraction instead of
        // rounding to 4.
        const CardRow bare = decodeCard(account, Json{{"id", "C"}, {"version", 3.9}, {"due", nullptr}});
        QCOMPARE(bare.version, 3);
        QCOMPARE(bare.cardType, QStringLiteral("basic"));
        QCOMPARE(bare.fieldsJson, QStringLiteral("{}"));
        QCOMPARE(bare.tagsJson, QStringLiteral("[]"));
        // A card without a scheduling state gets a fresh "sm2" one.
        QCOMPARE(bare.schedJson, SchedState::freshFor(QStringLiteral("sm2")).encode());
        // The fraction is cut towards zero: -2.5 gives -2, where rounding down would give -3.
        QCOMPARE(decodeCard(account, Json{{"id", "C"}, {"version", -2.5}}).version, -2);
        // A number beyond the range is held at the largest 64-bit value; a plain C++ conversion of
        // such a double would be undefined.
        QCOMPARE(decodeCard(account, Json{{"id", "C"}, {"version", 1e300}}).version, INT64_MAX);
        // A tombstone that names no entity deletes nothing.
        QVERIFY(!decodeTombstone(account, Json{{"entity_type", "card"}}));
        // With both type and id present the tombstone counts, and a missing deletion time reads as
        // empty text.
        QCOMPARE(decodeTombstone(account, Json{{"entity_type", "card"}, {"entity_id", "C"}})->deletedAt, QString());
    }
};

QTEST_GUILESS_MAIN(ProtocolTest)
#include "test_protocol.moc"
