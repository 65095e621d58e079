#pragma once

#include "domain/deck_rules.h"
#include "domain/models.h"
#include "records/rows.h"
#include "json/json.h"

// The part of a deck or card a person edits, as an upsert carries it to the server (and as
// the outbox keeps it until then): a deck's name, description, colour and languages (empty
// languages left out); a card's deck, type, fields and tags.
namespace mnemara::protocol {

QString encodeContent(const DeckRow &deck);
QString encodeContent(const CardRow &card);
// From fields and tags already encoded as a card stores them.
QString encodeCardContent(const QString &deckId, const QString &cardType, const QString &fieldsJson,
                          const QString &tagsJson);

// Two encoded contents are the same: they read as equal JSON, whatever the member order.
bool sameContent(const QString &a, const QString &b);

// A deck's content as sent, before the deck rules judge it: the name must be text, the
// others text or absent. Throws MalformedMessage ("name must be text").
DeckValues decodeDeckContent(const Json &content);

// A card's content as sent, before the card rules judge it.
struct CardContent {
    QString deckId;
    QString cardType;
    CardFields fields;
    // Compact JSON, as a card row stores them; the field texts and tags as sent.
    QString fieldsJson;
    QString tagsJson;
};
// The fields must be an object of texts, the tags (when present) an array of texts, the deck
// and type text or absent. Throws MalformedMessage ("fields must be an object").
CardContent decodeCardContent(const Json &content);

} // namespace mnemara::protocol
