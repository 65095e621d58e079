/*
 * Turns deck and card rows into JSON objects with snake_case keys, parsing the columns that hold
 * JSON text so that they nest as objects and lists instead of quoted strings.
 */
#include "records/row_snapshots.h"

namespace mnemara {

Json snapshotOf(const DeckRow &deck)
{
    Json json = Json::object();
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

// The row's accountId and searchText are left out.
Json snapshotOf(const CardRow &card)
{
    Json json = Json::object();
    json["id"] = toStd(card.id);
    json["deck_id"] = toStd(card.deckId);
    json["card_type"] = toStd(card.cardType);
    // The second argument is what goes in when the stored text cannot be parsed, so the key keeps
    // its expected shape.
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

} // namespace mnemara
