#pragma once

#include "records/rows.h"
#include "sqlite/sqlite.h"

#include <QStringList>

namespace mnemara::rowcodec {

// Column lists in record field order. Statements name their columns instead of using
// "*": files upgraded from older versions have appended columns in another order.
inline constexpr const char *deckColumns =
    "account_id, id, name, description, color, language, translation_language, version, created_at, updated_at";
inline constexpr const char *cardColumns =
    "account_id, id, deck_id, card_type, fields_json, tags_json, media_json, tts_media_id, tts_media_slug, "
    "version, sched_json, due, created_at, updated_at, search_text";
inline constexpr const char *reviewOpColumns =
    "account_id, operation_id, device_id, card_id, deck_id, rating, reviewed_at, base_card_version, status, "
    "before_json, after_json, attempts";
inline constexpr const char *outboxColumns =
    "account_id, operation_id, device_id, client_sequence, entity_type, entity_id, action, base_version, "
    "payload_json, dependencies_json, status, attempts, last_error, created_at, base_payload_json";
inline constexpr const char *conflictColumns =
    "account_id, entity_type, entity_id, kind, local_json, server_json, created_at";
inline constexpr const char *tombstoneColumns =
    "account_id, entity_type, entity_id, version, operation_id, deleted_at";
inline constexpr const char *syncStateColumns =
    "account_id, cursor, next_client_sequence, syncing, last_successful_sync_at, last_error, review_cursor";

// Reads a row whose columns were selected with the matching list above.
DeckRow readDeck(const Statement &statement);
CardRow readCard(const Statement &statement);
ReviewOpRow readReviewOp(const Statement &statement);
OutboxRow readOutbox(const Statement &statement);
ConflictRow readConflict(const Statement &statement);
SyncStateRow readSyncState(const Statement &statement);

// The operation ids of an outbox row's dependencies_json; the empty list for anything
// malformed.
QStringList decodeDependencies(const QString &text);

// Binds every field of the record from position 1, in field order.
template <RowRecord Row>
void bindRow(Statement &statement, const Row &row)
{
    std::apply([&](const auto &...field) { statement.bindAll(field...); }, row.fields());
}

} // namespace mnemara::rowcodec
