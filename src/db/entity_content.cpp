/*
 * Builds the JSON payloads for decks and cards, and compares two payloads by parsed value.
 */
#include "db/entity_content.h"

#include "json/json.h"

namespace mnemara::entity_content {

QString of(const DeckRow &deck)
{
    Json payload = Json::object();
    payload["name"] = toStd(deck.name);
    payload["description"] = toStd(deck.description);
    payload["color"] = toStd(deck.color);
    if (!deck.language.isEmpty())
        payload["language"] = toStd(deck.language);
    if (!deck.translationLanguage.isEmpty())
        payload["translation_language"] = toStd(deck.translationLanguage);
    return toQString(payload.dump());
}

QString of(const CardRow &card)
{
    return entity_content::cardPayload(card.deckId, card.cardType, card.fieldsJson, card.tagsJson);
}

// The two JSON arguments go in unchecked, so each must be a complete JSON value: an empty
// `fieldsJson` would give `"fields":,`, which does not parse.
QString cardPayload(const QString &deckId, const QString &cardType, const QString &fieldsJson,
                    const QString &tagsJson)
{
    // Spliced rather than parsed and dumped again: an import writes thousands of these.
    Json head = Json::object();
    head["deck_id"] = toStd(deckId);
    head["card_type"] = toStd(cardType);
    QString payload = toQString(head.dump());
    // Drops the head's closing brace so that more members can follow; the last append puts it
    // back.
    payload.chop(1);
    return payload + QStringLiteral(",\"fields\":") + fieldsJson + QStringLiteral(",\"tags\":") + tagsJson + u'}';
}

bool same(const QString &a, const QString &b)
{
    const auto left = parseJson(a);
    const auto right = parseJson(b);
    // Text that does not parse equals nothing, not even an identical copy of itself.
    return left && right && *left == *right;
}

} // namespace mnemara::entity_content
