/*
 * Maps deck, card and tombstone rows to wire snapshots and back. Deck and card decoding starts
 * with requiredId, which proves the snapshot is an object, and then reads each member through
 * helpers that default on null and throw on a wrong type. Tombstones are read leniently through
 * the members functions instead. addEntityState and decodeEntityState bundle the three for push
 * results and pull changes, and the account comes from the caller because snapshots do not carry
 * it.
 */
#include "protocol/snapshots.h"

#include "domain/scheduler.h"
#include "protocol/malformed_message.h"
#include "protocol/members.h"

namespace mnemara::protocol {

namespace {

// The member, or null when absent.
const Json &member(const Json &object, const char *name)
{
    // Static because the function returns a reference: a local null would be gone by the time the
    // caller looked at it. A found member is likewise a reference into the object, valid only
    // while that object lives unchanged.
    static const Json null;
    const auto it = object.find(name);
    return it == object.end() ? null : *it;
}

// Marked noreturn because the readers go straight on to convert the value after calling it;
// control must not come back with a wrong type.
[[noreturn]] void wrongType(const char *name)
{
    throw MalformedMessage(std::string("snapshot member \"") + name + "\" has the wrong type");
}

// The fallback replaces only an absent or null member. An empty text was sent on purpose as far as
// this can tell, and is kept.
QString text(const Json &object, const char *name, const QString &fallback = {})
{
    const Json &value = member(object, name);
    if (value.is_null())
        return fallback;
    if (!value.is_string())
        wrongType(name);
    return toQString(value.get<std::string>());
}

// Unlike text(), keeps "no value" apart from an empty text, for columns that may be null.
std::optional<QString> optionalText(const Json &object, const char *name)
{
    const Json &value = member(object, name);
    if (value.is_null())
        return std::nullopt;
    if (!value.is_string())
        wrongType(name);
    return toQString(value.get<std::string>());
}

// Absent and null give 0, and a fraction is cut off: 4.8 reads as 4. A number sent as text, such
// as "4", throws, where members::integer would return none.
std::int64_t integer(const Json &object, const char *name)
{
    const Json &value = member(object, name);
    if (value.is_null())
        return 0;
    if (!value.is_number())
        wrongType(name);
    return truncatedInteger(value);
}

// An object or array member re-encoded as compact JSON.
QString encoded(const Json &object, const char *name, bool wantObject, const QString &fallback)
{
    const Json &value = member(object, name);
    if (value.is_null())
        return fallback;
    // One flag picks the single accepted container: with wantObject, [] is refused; without it, {}
    // is refused.
    if (wantObject ? !value.is_object() : !value.is_array())
        wrongType(name);
    // The row stores what dump() writes, without the sender's spacing, so compare such columns as
    // JSON rather than with the bytes received.
    return toQString(value.dump());
}

QString requiredId(const Json &object)
{
    // The object test must precede the lookup, so that a list or a text is reported as a bad
    // snapshot and not as one lacking an id.
    if (!object.is_object())
        throw MalformedMessage("a snapshot is not an object");
    const Json &id = member(object, "id");
    if (!id.is_string())
        throw MalformedMessage("a snapshot has no text \"id\"");
    return toQString(id.get<std::string>());
}

} // namespace

// The row's accountId is not written; decodeDeck takes the account as an argument instead.
Json encodeDeck(const DeckRow &deck)
{
    Json json = objectWithRoom(9);
    json["id"] = toStd(deck.id);
    json["name"] = toStd(deck.name);
    json["description"] = toStd(deck.description);
    json["color"] = toStd(deck.color);
    json["language"] = toStd(deck.language);
    json["translation_language"] = toStd(deck.translationLanguage);
    json["version"] = deck.version;
    json["created_at"] = toStd(deck.createdAt);
    json["updated_at"] = toStd(deck.updatedAt);
    return json;
}

Json encodeCard(const CardRow &card)
{
    Json json = objectWithRoom(13);
    json["id"] = toStd(card.id);
    json["deck_id"] = toStd(card.deckId);
    json["card_type"] = toStd(card.cardType);
    // The row holds these members as JSON text. They are parsed first so that they nest as real
    // objects and lists; assigning the text itself would send a quoted string, which encoded()
    // refuses on the way back.
    json["fields"] = parsedOr(card.fieldsJson, Json::object());
    json["tags"] = parsedOr(card.tagsJson, Json::array());
    json["media"] = parsedOr(card.mediaJson, Json::array());
    json["tts_media_id"] = textOrNull(card.ttsMediaId);
    json["tts_media_slug"] = textOrNull(card.ttsMediaSlug);
    json["version"] = card.version;
    json["sched"] = parsedOr(card.schedJson, Json::object());
    json["due"] = toStd(card.due);
    json["created_at"] = toStd(card.createdAt);
    json["updated_at"] = toStd(card.updatedAt);
    return json;
}

Json encodeTombstone(const TombstoneRow &tombstone)
{
    Json json = Json::object();
    json["entity_type"] = toStd(tombstone.entityType);
    json["entity_id"] = toStd(tombstone.entityId);
    json["version"] = tombstone.version;
    json["operation_id"] = toStd(tombstone.operationId);
    json["deleted_at"] = toStd(tombstone.deletedAt);
    return json;
}

DeckRow decodeDeck(const QString &account, const Json &snapshot)
{
    DeckRow deck;
    deck.accountId = account;
    // Has to run before the other reads, which look members up without testing that the snapshot
    // is an object.
    deck.id = requiredId(snapshot);
    deck.name = text(snapshot, "name");
    deck.description = text(snapshot, "description");
    deck.color = text(snapshot, "color");
    deck.language = text(snapshot, "language");
    deck.translationLanguage = text(snapshot, "translation_language");
    deck.version = integer(snapshot, "version");
    deck.createdAt = text(snapshot, "created_at");
    deck.updatedAt = text(snapshot, "updated_at");
    return deck;
}

CardRow decodeCard(const QString &account, const Json &snapshot)
{
    CardRow card;
    card.accountId = account;
    card.id = requiredId(snapshot);
    card.deckId = text(snapshot, "deck_id");
    card.cardType = text(snapshot, "card_type", QStringLiteral("basic"));
    // The fallbacks are themselves JSON text, "{}" or "[]", so the column can be parsed even when
    // the member was not sent.
    card.fieldsJson = encoded(snapshot, "fields", true, QStringLiteral("{}"));
    card.tagsJson = encoded(snapshot, "tags", false, QStringLiteral("[]"));
    card.mediaJson = encoded(snapshot, "media", false, QStringLiteral("[]"));
    card.ttsMediaId = optionalText(snapshot, "tts_media_id");
    card.ttsMediaSlug = optionalText(snapshot, "tts_media_slug");
    card.version = integer(snapshot, "version");
    // A card sent without scheduling starts as a fresh "sm2" one. The fallback is an argument, so
    // it is built even when "sched" is present.
    card.schedJson = encoded(snapshot, "sched", true, SchedState::freshFor(QStringLiteral("sm2")).encode());
    card.due = text(snapshot, "due");
    card.createdAt = text(snapshot, "created_at");
    card.updatedAt = text(snapshot, "updated_at");
    return card;
}

std::optional<TombstoneRow> decodeTombstone(const QString &account, const Json &snapshot)
{
    // textMember gives none where text() would throw, so a tombstone with a mistyped id is passed
    // over and does not fail the page or answer it came in.
    const auto entityType = textMember(snapshot, "entity_type");
    const auto entityId = textMember(snapshot, "entity_id");
    if (!entityType || !entityId)
        return std::nullopt;
    // Values go in by position and most are texts, so their order has to match TombstoneRow.
    return TombstoneRow{account,
                        *entityType,
                        *entityId,
                        members::integer(snapshot, "version").value_or(0),
                        textMember(snapshot, "operation_id").value_or(QString()),
                        textMember(snapshot, "deleted_at").value_or(QString())};
}

// The three tests are independent and add only what is set: an empty state leaves the object as it
// was, and members already in it, such as "status" or "action", stay beside the new ones.
void addEntityState(Json &into, const EntityState &state)
{
    if (state.deck)
        into["deck"] = encodeDeck(*state.deck);
    if (state.card)
        into["card"] = encodeCard(*state.card);
    if (state.tombstone)
        into["tombstone"] = encodeTombstone(*state.tombstone);
}

EntityState decodeEntityState(const QString &account, const Json &object)
{
    EntityState state;
    // A member that is present must decode: "deck": "x" throws from requiredId, while "deck": null
    // is skipped.
    if (const Json *deck = members::present(object, "deck"))
        state.deck = decodeDeck(account, *deck);
    if (const Json *card = members::present(object, "card"))
        state.card = decodeCard(account, *card);
    // May still leave the state without a tombstone, when decodeTombstone finds no usable type and
    // id. A "delete" change can therefore arrive with empty() true, and its reader has to allow
    // for that.
    if (const Json *tombstone = members::present(object, "tombstone"))
        state.tombstone = decodeTombstone(account, *tombstone);
    return state;
}

} // namespace mnemara::protocol
