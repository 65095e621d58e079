/*
 * Brings decks, cards and tombstones from the server into the local store while respecting
 * operations that still wait in the outbox. applyChange and applyState pass each part to the
 * function for its kind. A deck or card is held back by a waiting delete, otherwise checked by
 * lost_edits when an upsert waits, and then stored, with the local content if the edits stand.
 * adoptResultVersion covers push results without state and moves only the version.
 */
#include "sync/server_changes.h"

#include "db/store.h"
#include "records/operation_words.h"
#include "sync/lost_edits.h"

namespace mnemara::server_changes {

namespace {

std::vector<OutboxRow> openOperations(Store &store, const QString &account, const QString &type, const QString &id)
{
    std::vector<OutboxRow> open;
    for (OutboxRow &row : store.outboxOpsForEntity(account, type, id))
        if (row.status == op_status::pending || row.status == op_status::retryable)
            open.push_back(std::move(row));
    return open;
}

bool hasAction(const std::vector<OutboxRow> &rows, const QString &action)
{
    return std::any_of(rows.begin(), rows.end(), [&](const OutboxRow &row) { return row.action == action; });
}

// An open local delete keeps the server's row out; it will be sent against this version.
bool heldBackByDelete(Store &store, const std::vector<OutboxRow> &open, std::int64_t serverVersion)
{
    if (!hasAction(open, entity_kinds::remove))
        return false;
    for (const OutboxRow &row : open)
        if (row.action == entity_kinds::remove)
            store.updateOutboxBaseVersion(row.accountId, row.operationId, serverVersion);
    return true;
}

} // namespace

void applyChange(Store &store, const protocol::PullChange &change, const QString &now)
{
    if (change.action == entity_kinds::upsert) {
        applyState(store, change.state, now);
    } else if (change.action == entity_kinds::remove) {
        // A "delete" that comes without a tombstone changes nothing.
        if (change.state.tombstone)
            applyTombstone(store, *change.state.tombstone, now);
    }
}

void applyState(Store &store, const protocol::EntityState &state, const QString &now)
{
    if (state.deck)
        applyServerDeck(store, *state.deck, now);
    if (state.card)
        applyServerCard(store, *state.card, now);
    // Comes last, so that if a state holds both a row and a tombstone for one entity, the deletion
    // is what remains.
    if (state.tombstone)
        applyTombstone(store, *state.tombstone, now);
}

void applyServerDeck(Store &store, DeckRow server, const QString &now)
{
    const auto open = openOperations(store, server.accountId, entity_kinds::deck, server.id);
    if (heldBackByDelete(store, open, server.version))
        return;
    // keepAgainstNewerVersion may write a conflict and empty the outbox of these edits, so it is
    // called only when an upsert waits. False means the edits stand: a deck renamed here to
    // "Verbs" at version 4 that meets version 5 with the old name is stored as "Verbs" at version
    // 5, ready to be sent on that version. True stores the server's row unchanged.
    if (hasAction(open, entity_kinds::upsert) && !lost_edits::keepAgainstNewerVersion(store, server, now)) {
        if (const auto local = store.deckById(server.accountId, server.id)) {
            server.name = local->name;
            server.description = local->description;
            server.color = local->color;
            server.language = local->language;
            server.translationLanguage = local->translationLanguage;
        }
    }
    store.upsertDeck(server);
}

void applyServerCard(Store &store, CardRow server, const QString &now)
{
    const auto open = openOperations(store, server.accountId, entity_kinds::card, server.id);
    if (heldBackByDelete(store, open, server.version))
        return;
    if (hasAction(open, entity_kinds::upsert) && !lost_edits::keepAgainstNewerVersion(store, server, now)) {
        if (const auto local = store.cardById(server.accountId, server.id)) {
            // The deck belongs to the user's content too: a card moved here stays in its new deck
            // while the move waits to be sent.
            server.deckId = local->deckId;
            server.cardType = local->cardType;
            server.fieldsJson = local->fieldsJson;
            server.tagsJson = local->tagsJson;
        }
    }
    store.upsertCard(server);
}

void applyTombstone(Store &store, TombstoneRow tombstone, const QString &now)
{
    if (tombstone.deletedAt.isEmpty())
        tombstone.deletedAt = now;
    // Must run before the rows are deleted, because it reads the local deck, cards and outbox to
    // build the conflict.
    lost_edits::keepAgainstDeletion(store, tombstone, now);
    const QString &account = tombstone.accountId;
    if (tombstone.entityType == entity_kinds::deck) {
        store.deleteDeckRow(account, tombstone.entityId);
        // The cards go with their deck, but only the deck gets a tombstone here.
        store.deleteCardsByDeck(account, tombstone.entityId);
    } else if (tombstone.entityType == entity_kinds::card) {
        store.deleteCardRow(account, tombstone.entityId);
    }
    store.upsertTombstone(tombstone);
}

void adoptResultVersion(Store &store, const QString &account, const protocol::PushResult &result)
{
    // A result with state belongs to applyState, which takes the version from the row itself.
    if (!result.state.empty() || !result.entityVersion || result.entityId.isEmpty())
        return;
    const std::int64_t version = *result.entityVersion;
    if (version <= 0)
        return;
    const QString &entityType = result.entityType;
    const QString &entityId = result.entityId;
    if (entityType == entity_kinds::deck) {
        // The version only ever rises: a local 6 becomes 7 on a result of 7, but stays 6 on a
        // result of 5. The content is written back as it was read.
        if (auto deck = store.deckById(account, entityId); deck && deck->version < version) {
            deck->version = version;
            store.upsertDeck(*deck);
        }
    } else if (entityType == entity_kinds::card) {
        if (auto card = store.cardById(account, entityId); card && card->version < version) {
            card->version = version;
            store.upsertCard(*card);
        }
    }
}

} // namespace mnemara::server_changes
