#pragma once

#include "records/rows.h"
#include "json/json.h"

#include <optional>

// Decks, cards and tombstones as they cross the wire: the server sends its state in this
// form (push answers, pull pages, review answers), and the app keeps a replaced local
// version in it (conflicts).
namespace mnemara::protocol {

// A card's "media" is the row's stored list: the server puts its media records there.
Json encodeDeck(const DeckRow &deck);
Json encodeCard(const CardRow &card);
Json encodeTombstone(const TombstoneRow &tombstone);

// Rows of `account`. A missing or null member takes the table's default; a snapshot that is
// not an object, has no text "id", or has a member of the wrong JSON type throws
// MalformedMessage.
DeckRow decodeDeck(const QString &account, const Json &snapshot);
CardRow decodeCard(const QString &account, const Json &snapshot);
// None without a text "entity_type" and "entity_id" (nothing can be deleted); a missing
// "deleted_at" is left empty for the reader to fill.
std::optional<TombstoneRow> decodeTombstone(const QString &account, const Json &snapshot);

// What an answer reports of one entity: its present state or its tombstone, as the
// members "deck", "card" and "tombstone" of a push result or a pull change.
struct EntityState {
    std::optional<DeckRow> deck;
    std::optional<CardRow> card;
    std::optional<TombstoneRow> tombstone;

    bool empty() const { return !deck && !card && !tombstone; }
};
void addEntityState(Json &into, const EntityState &state);
// Absent and null members are left out.
EntityState decodeEntityState(const QString &account, const Json &object);

} // namespace mnemara::protocol
