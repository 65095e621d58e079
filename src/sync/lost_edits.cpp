/*
 * Settles what becomes of edits waiting in the outbox when the server holds something else for the
 * same deck or card. Each entry point gathers the entity's open operations and looks at the local
 * row; edits that lose are withdrawn from the outbox, after the local version has been written as
 * a conflict where it differs. The deck and card rows are only read here, so callers must run
 * these functions before they overwrite or delete them. keepLosingEdit handles a push answer and
 * passes tombstones on to keepAgainstDeletion, while keepAgainstNewerVersion handles a newer row.
 */
#include "sync/lost_edits.h"

#include "db/store.h"
#include "protocol/content.h"
#include "protocol/snapshots.h"
#include "records/operation_words.h"

namespace mnemara::lost_edits {

namespace {

// The operations of one entity that still wait to be sent. The upserts keep the order the store
// returned them in; keepAgainstNewer takes the first one's base as the content before any waiting
// edit.
struct OpenEdits {
    std::vector<OutboxRow> upserts;
    bool deleted = false;  // the person deleted the entity here after editing it
};

OpenEdits openEdits(Store &store, const QString &account, const QString &type, const QString &id)
{
    OpenEdits edits;
    for (OutboxRow &row : store.outboxOpsForEntity(account, type, id)) {
        // An operation in any other status is neither compared nor withdrawn.
        if (row.status != op_status::pending && row.status != op_status::retryable)
            continue;
        if (row.action == entity_kinds::remove)
            edits.deleted = true;
        else if (row.action == entity_kinds::upsert)
            edits.upserts.push_back(std::move(row));
    }
    return edits;
}

// The edits joined the conflict: they are not sent, and what waited on them goes ahead.
void withdraw(Store &store, const std::vector<OutboxRow> &upserts)
{
    for (const OutboxRow &row : upserts) {
        store.deleteOutbox(row.accountId, row.operationId);
        store.replaceDependencyReferences(row.accountId, row.operationId, std::nullopt);
    }
}

void keep(Store &store, const QString &account, const QString &type, const QString &id, const QString &kind,
          const Json &local, const Json &server, const QString &now)
{
    store.upsertConflict(ConflictRow{account, type, id, kind, toQString(local.dump()), toQString(server.dump()), now});
}

// A local version as a conflict keeps it; a card keeps its deck too, so that restoring it
// can bring the deck back should that be deleted as well.
Json keptSnapshot(Store &, const DeckRow &deck)
{
    return protocol::encodeDeck(deck);
}

Json keptSnapshot(Store &store, const CardRow &card)
{
    Json kept = protocol::encodeCard(card);
    // When the deck is not stored here, the snapshot simply has no "deck" member.
    if (const auto deck = store.deckById(card.accountId, card.deckId))
        kept["deck"] = protocol::encodeDeck(*deck);
    return kept;
}

Json snapshotOf(const DeckRow &deck)
{
    return protocol::encodeDeck(deck);
}

Json snapshotOf(const CardRow &card)
{
    return protocol::encodeCard(card);
}

// The server's version of a deck or card and the local one, as a conflict compares them.
struct Sides {
    QString serverContent;
    std::int64_t serverVersion = 0;
    std::optional<QString> localContent;  // none: not stored here
    std::int64_t localVersion = 0;
    Json local;
};

template <typename Row>
Sides sides(Store &store, const Row &server, const std::optional<Row> &local)
{
    // Without a local row, localContent stays empty and `local` is null JSON, so callers test
    // localContent before they use `local`.
    Sides both{protocol::encodeContent(server), server.version, std::nullopt, 0, Json()};
    if (local) {
        both.localContent = protocol::encodeContent(*local);
        both.localVersion = local->version;
        both.local = keptSnapshot(store, *local);
    }
    return both;
}

template <typename Row>
bool keepAgainstNewer(Store &store, const Row &server, const QString &type, const std::optional<Row> &local,
                      const QString &now)
{
    // Only a strictly newer version matters: with both sides at 5, nothing is compared and the
    // edits stay.
    if (!local || server.version <= local->version)
        return false;
    const OpenEdits open = openEdits(store, server.accountId, type, server.id);
    // A waiting delete is left to the caller, and without waiting edits nothing can be lost.
    if (open.deleted || open.upserts.empty())
        return false;
    const QString serverContent = protocol::encodeContent(server);
    // Say the first edit was made on content A and turned it into B. A server row with A only
    // moved its version, so the edits stand; one with B is this device's own edit coming back; one
    // with C means another device changed it, and the edits lose. Without a base this cannot be
    // told, so the edits stand.
    const std::optional<QString> &base = open.upserts.front().basePayloadJson;
    if (!base || protocol::sameContent(*base, serverContent))
        return false;
    // One of this device's own edits, applied by the server before its answer arrived.
    if (std::any_of(open.upserts.begin(), open.upserts.end(), [&](const OutboxRow &row) {
            return row.payloadJson && protocol::sameContent(*row.payloadJson, serverContent);
        }))
        return false;
    // Equal contents need no conflict row, but the edits are still withdrawn and the result is
    // still true.
    if (!protocol::sameContent(protocol::encodeContent(*local), serverContent))
        keep(store, server.accountId, type, server.id, conflict_kinds::edited, keptSnapshot(store, *local),
             snapshotOf(server), now);
    withdraw(store, open.upserts);
    return true;
}

} // namespace

Outcome keepLosingEdit(Store &store, const OutboxRow &lost, const protocol::PushResult &result, const QString &now)
{
    if (lost.action != entity_kinds::upsert)
        return Outcome::serverWins;
    const QString &account = lost.accountId;
    if (result.state.tombstone) {
        // The type and id come from the operation, so that keepAgainstDeletion looks up the entity
        // that was pushed whatever the answer named.
        TombstoneRow tombstone = *result.state.tombstone;
        tombstone.entityType = lost.entityType;
        tombstone.entityId = lost.entityId;
        if (tombstone.deletedAt.isEmpty())
            tombstone.deletedAt = now;
        keepAgainstDeletion(store, tombstone, now);
        return Outcome::serverWins;
    }
    const bool isDeck = lost.entityType == entity_kinds::deck;
    // The answer must carry a row of the operation's own type; this also guards the dereferences
    // further down. Otherwise there is nothing to compare, and the outbox is left as it is.
    if (isDeck ? !result.state.deck : (lost.entityType != entity_kinds::card || !result.state.card))
        return Outcome::serverWins;
    const OpenEdits open = openEdits(store, account, lost.entityType, lost.entityId);
    // openEdits does not put the delete among the upserts, so withdrawing those leaves the delete
    // in the outbox.
    if (open.deleted) {
        // The person deleted it here afterwards: the delete goes next, the edits before it
        // are moot.
        withdraw(store, open.upserts);
        return Outcome::serverWins;
    }

    // Example for the checks below: an edit made on content A is answered with A at version 8
    // while the local row is at 7, so it is sent again. If the same answer comes once the local
    // row is at 8, the version is no longer newer, and a differing local content becomes a
    // conflict.
    const Sides both = isDeck ? sides(store, *result.state.deck, store.deckById(account, lost.entityId))
                              : sides(store, *result.state.card, store.cardById(account, lost.entityId));
    // Sent again only on a newer version than before, so that it cannot go round forever.
    if (lost.basePayloadJson && protocol::sameContent(*lost.basePayloadJson, both.serverContent) &&
        both.localContent && both.serverVersion > both.localVersion)
        return Outcome::resend;
    // Both devices made the same edit: nothing is lost.
    if (both.localContent && !protocol::sameContent(*both.localContent, both.serverContent))
        keep(store, account, lost.entityType, lost.entityId, conflict_kinds::edited, both.local,
             isDeck ? snapshotOf(*result.state.deck) : snapshotOf(*result.state.card), now);
    // Takes out all open upserts of the entity, not just `lost`, since the kept local version
    // already contains them.
    withdraw(store, open.upserts);
    return Outcome::serverWins;
}

bool keepAgainstNewerVersion(Store &store, const DeckRow &server, const QString &now)
{
    return keepAgainstNewer(store, server, entity_kinds::deck, store.deckById(server.accountId, server.id), now);
}

bool keepAgainstNewerVersion(Store &store, const CardRow &server, const QString &now)
{
    return keepAgainstNewer(store, server, entity_kinds::card, store.cardById(server.accountId, server.id), now);
}

void keepAgainstDeletion(Store &store, const TombstoneRow &tombstone, const QString &now)
{
    const QString &account = tombstone.accountId;
    const QString &entityType = tombstone.entityType;
    const QString &entityId = tombstone.entityId;
    Json local;
    std::vector<OutboxRow> edits;
    if (entityType == entity_kinds::card) {
        const OpenEdits open = openEdits(store, account, entityType, entityId);
        const auto card = store.cardById(account, entityId);
        // A card is kept only if it is stored here, has waiting edits and is not itself waiting to
        // be deleted.
        if (card && !open.deleted && !open.upserts.empty()) {
            local = keptSnapshot(store, *card);
            edits = open.upserts;
        }
    } else if (entityType == entity_kinds::deck) {
        if (const auto deck = store.deckById(account, entityId)) {
            const OpenEdits open = openEdits(store, account, entityType, entityId);
            if (!open.deleted)
                edits = open.upserts;
            Json cards = Json::array();
            // Cards without open edits are left out. In a deck of ten with two edited here,
            // "cards" gets those two, and their edits join the deck's own, because the deletion
            // takes the cards along.
            for (const CardRow &card : store.cardsByDeck(account, entityId)) {
                OpenEdits cardEdits = openEdits(store, account, entity_kinds::card, card.id);
                if (cardEdits.deleted || cardEdits.upserts.empty())
                    continue;
                // The plain snapshot is enough, as the deck is already the enclosing object.
                cards.push_back(snapshotOf(card));
                edits.insert(edits.end(), cardEdits.upserts.begin(), cardEdits.upserts.end());
            }
            // An edited card is reason enough to keep the deck, even if the deck itself was not
            // edited.
            if (!edits.empty()) {
                local = snapshotOf(*deck);
                local["cards"] = std::move(cards);
            }
        }
    }
    // `local` has been filled whenever there are edits, so this one test covers both.
    if (!edits.empty()) {
        keep(store, account, entityType, entityId, conflict_kinds::deleted, local, protocol::encodeTombstone(tombstone),
             now);
        withdraw(store, edits);
        return;
    }
    // Only the kind and the server's side change; the local version kept earlier and its time
    // stay.
    if (auto earlier = store.conflictById(account, entityType, entityId)) {
        earlier->kind = conflict_kinds::deleted;
        earlier->serverJson = toQString(protocol::encodeTombstone(tombstone).dump());
        store.upsertConflict(*earlier);
    }
}

} // namespace mnemara::lost_edits
