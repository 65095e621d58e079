#include "sync/server_changes.h"

#include "db/store.h"
#include "records/operation_words.h"
#include "sync/lost_edits.h"
#include "sync/snapshots.h"

namespace mnemara::server_changes {

namespace {

// The member when present and not null.
const Json *present(const Json &object, const char *name)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(name);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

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

void applyChange(Store &store, const QString &account, const Json &change, const QString &now)
{
    const auto action = textMember(change, "action");
    if (action == entity_kinds::upsert) {
        applySnapshots(store, account, change, now);
    } else if (action == entity_kinds::remove) {
        if (const Json *tombstone = present(change, "tombstone"))
            applyTombstone(store, account, *tombstone, now);
    }
}

void applySnapshots(Store &store, const QString &account, const Json &object, const QString &now)
{
    if (const Json *deck = present(object, "deck"))
        applyServerDeck(store, deckFromJson(account, *deck), now);
    if (const Json *card = present(object, "card"))
        applyServerCard(store, cardFromJson(account, *card), now);
    if (const Json *tombstone = present(object, "tombstone"))
        applyTombstone(store, account, *tombstone, now);
}

void applyServerDeck(Store &store, DeckRow server, const QString &now)
{
    const auto open = openOperations(store, server.accountId, entity_kinds::deck, server.id);
    if (heldBackByDelete(store, open, server.version))
        return;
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
            server.deckId = local->deckId;
            server.cardType = local->cardType;
            server.fieldsJson = local->fieldsJson;
            server.tagsJson = local->tagsJson;
        }
    }
    store.upsertCard(server);
}

void applyTombstone(Store &store, const QString &account, const Json &tombstone, const QString &now)
{
    const auto entityType = textMember(tombstone, "entity_type");
    const auto entityId = textMember(tombstone, "entity_id");
    if (!entityType || !entityId)
        return;
    lost_edits::keepAgainstDeletion(store, account, *entityType, *entityId, tombstone, now);
    if (*entityType == entity_kinds::deck) {
        store.deleteDeckRow(account, *entityId);
        store.deleteCardsByDeck(account, *entityId);
    } else if (*entityType == entity_kinds::card) {
        store.deleteCardRow(account, *entityId);
    }
    const Json *version = present(tombstone, "version");
    store.upsertTombstone(TombstoneRow{account, *entityType, *entityId,
                                       version && version->is_number() ? truncatedInteger(*version) : 0,
                                       textMember(tombstone, "operation_id").value_or(QString()),
                                       textMember(tombstone, "deleted_at").value_or(now)});
}

void adoptResultVersion(Store &store, const QString &account, const Json &result)
{
    if (present(result, "deck") || present(result, "card") || present(result, "tombstone"))
        return;
    const Json *versionJson = present(result, "entity_version");
    const auto entityId = textMember(result, "entity_id");
    if (!versionJson || !versionJson->is_number() || !entityId)
        return;
    const std::int64_t version = truncatedInteger(*versionJson);
    if (version <= 0)
        return;
    const auto entityType = textMember(result, "entity_type");
    if (entityType == entity_kinds::deck) {
        if (auto deck = store.deckById(account, *entityId); deck && deck->version < version) {
            deck->version = version;
            store.upsertDeck(*deck);
        }
    } else if (entityType == entity_kinds::card) {
        if (auto card = store.cardById(account, *entityId); card && card->version < version) {
            card->version = version;
            store.upsertCard(*card);
        }
    }
}

} // namespace mnemara::server_changes
