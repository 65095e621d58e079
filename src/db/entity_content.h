#pragma once

#include "records/rows.h"

namespace mnemara::entity_content {

// The part of a deck or card a person edits, as the payload of an outbox operation carries
// it: a deck's name, description, colour and languages (empty languages left out); a card's
// deck, type, fields and tags.
QString of(const DeckRow &deck);
QString of(const CardRow &card);
// The card payload from fields and tags already encoded as a card stores them.
QString cardPayload(const QString &deckId, const QString &cardType, const QString &fieldsJson,
                    const QString &tagsJson);

// Two payloads hold the same content: they read as equal JSON, whatever the member order.
bool same(const QString &a, const QString &b);

} // namespace mnemara::entity_content
