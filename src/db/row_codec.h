#pragma once

#include "db/rows.h"
#include "db/sqlite.h"

namespace mnemara::rowcodec {

// Column lists in record field order. Statements name their columns instead of using
// "*": files upgraded from older versions have appended columns in another order.
inline constexpr const char *deckColumns =
    "account_id, id, name, description, color, language, translation_language, version, created_at, updated_at";
inline constexpr const char *cardColumns =
    "account_id, id, deck_id, card_type, fields_json, tags_json, media_json, tts_media_id, tts_media_slug, "
    "version, sched_json, due, created_at, updated_at, search_text";

// Reads a row whose columns were selected with the matching list above.
DeckRow readDeck(const Statement &statement);
CardRow readCard(const Statement &statement);

// Binds every field of the record from position 1, in field order.
template <RowRecord Row>
void bindRow(Statement &statement, const Row &row)
{
    std::apply([&](const auto &...field) { statement.bindAll(field...); }, row.fields());
}

} // namespace mnemara::rowcodec
