#include "entities.h"

#include "sqlite/statement_helpers.h"

namespace mnemara::server {

std::optional<DeckRow> Entities::deck(const QString &id)
{
    auto &select = db_.prepare("SELECT name, description, color, language, translation_language, version, "
                               "created_at, updated_at FROM decks WHERE user_id = ? AND id = ?");
    select.bindAll(userId_, id);
    return sql::single(select, [&](Statement &row) {
        return DeckRow{userId_, id, row.text(0), row.text(1), row.text(2), row.text(3), row.text(4), row.integer(5),
                       row.text(6), row.text(7)};
    });
}

std::optional<CardRow> Entities::card(const QString &id)
{
    auto &select = db_.prepare("SELECT deck_id, card_type, fields_json, tags_json, tts_media_id, tts_media_slug, "
                               "version, sched_json, due, created_at, updated_at FROM cards "
                               "WHERE user_id = ? AND id = ?");
    select.bindAll(userId_, id);
    return sql::single(select, [&](Statement &row) {
        CardRow card;
        card.accountId = userId_;
        card.id = id;
        card.deckId = row.text(0);
        card.cardType = row.text(1);
        card.fieldsJson = row.text(2);
        card.tagsJson = row.text(3);
        card.ttsMediaId = row.optionalText(4);
        card.ttsMediaSlug = row.optionalText(5);
        card.version = row.integer(6);
        card.schedJson = row.text(7);
        card.due = row.text(8);
        card.createdAt = row.text(9);
        card.updatedAt = row.text(10);
        return card;
    });
}

std::optional<TombstoneRow> Entities::tombstone(const QString &entityType, const QString &id)
{
    auto &select = db_.prepare("SELECT version, operation_id, deleted_at FROM tombstones "
                               "WHERE user_id = ? AND entity_type = ? AND entity_id = ?");
    select.bindAll(userId_, entityType, id);
    return sql::single(select, [&](Statement &row) {
        return TombstoneRow{userId_, entityType, id, row.integer(0), row.text(1), row.text(2)};
    });
}

QStringList Entities::cardIdsOfDeck(const QString &deckId)
{
    auto &select = db_.prepare("SELECT id FROM cards WHERE user_id = ? AND deck_id = ? ORDER BY id");
    select.bindAll(userId_, deckId);
    const auto ids = sql::collect(select, [](Statement &row) { return row.text(0); });
    return QStringList(ids.begin(), ids.end());
}

std::int64_t Entities::cardCount()
{
    auto &select = db_.prepare("SELECT COUNT(*) FROM cards WHERE user_id = ?");
    select.bindAll(userId_);
    return sql::integerOrZero(select);
}

std::int64_t Entities::deckCount()
{
    auto &select = db_.prepare("SELECT COUNT(*) FROM decks WHERE user_id = ?");
    select.bindAll(userId_);
    return sql::integerOrZero(select);
}

std::int64_t Entities::contentBytes()
{
    auto &select = db_.prepare("SELECT content_bytes FROM users WHERE id = ?");
    select.bindAll(userId_);
    return sql::integerOrZero(select);
}

std::int64_t Entities::contentSize(const DeckRow &deck)
{
    return deck.name.toUtf8().size() + deck.description.toUtf8().size();
}

std::int64_t Entities::contentSize(const CardRow &card)
{
    return card.fieldsJson.toUtf8().size() + card.tagsJson.toUtf8().size();
}

void Entities::_addContentBytes(std::int64_t change)
{
    if (change != 0)
        db_.prepare("UPDATE users SET content_bytes = content_bytes + ? WHERE id = ?").bindAll(change, userId_).run();
}

void Entities::saveDeck(const DeckRow &deck, std::int64_t contentGrowth)
{
    _addContentBytes(contentGrowth);
    db_.prepare("INSERT OR REPLACE INTO decks (user_id, id, name, description, color, language, "
                "translation_language, version, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
        .bindAll(userId_, deck.id, deck.name, deck.description, deck.color, deck.language, deck.translationLanguage,
                 deck.version, deck.createdAt, deck.updatedAt)
        .run();
    logChange(deckType, deck.id);
}

void Entities::saveCard(const CardRow &card, std::int64_t contentGrowth)
{
    _addContentBytes(contentGrowth);
    db_.prepare("INSERT OR REPLACE INTO cards (user_id, id, deck_id, card_type, fields_json, tags_json, "
                "tts_media_id, tts_media_slug, version, sched_json, due, created_at, updated_at) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
        .bindAll(userId_, card.id, card.deckId, card.cardType, card.fieldsJson, card.tagsJson, card.ttsMediaId,
                 card.ttsMediaSlug, card.version, card.schedJson, card.due, card.createdAt, card.updatedAt)
        .run();
    logChange(cardType, card.id);
}

QStringList Entities::deleteDeck(const DeckRow &deck, const QString &operationId, const QString &now)
{
    QStringList files;
    for (const QString &cardId : cardIdsOfDeck(deck.id))
        if (const auto card = this->card(cardId))
            files += deleteCard(*card, operationId, now);
    db_.prepare("DELETE FROM decks WHERE user_id = ? AND id = ?").bindAll(userId_, deck.id).run();
    _addContentBytes(-contentSize(deck));
    recordTombstone(deckType, deck.id, deck.version + 1, operationId, now);
    return files;
}

QStringList Entities::deleteCard(const CardRow &card, const QString &operationId, const QString &now)
{
    auto &select = db_.prepare("SELECT file_name FROM media WHERE user_id = ? AND card_id = ?");
    select.bindAll(userId_, card.id);
    const auto names = sql::collect(select, [](Statement &row) { return row.text(0); });
    db_.prepare("DELETE FROM media WHERE user_id = ? AND card_id = ?").bindAll(userId_, card.id).run();
    db_.prepare("DELETE FROM cards WHERE user_id = ? AND id = ?").bindAll(userId_, card.id).run();
    _addContentBytes(-contentSize(card));
    recordTombstone(cardType, card.id, card.version + 1, operationId, now);
    return QStringList(names.begin(), names.end());
}

void Entities::recordTombstone(const QString &entityType, const QString &id, std::int64_t version,
                               const QString &operationId, const QString &now)
{
    db_.prepare("INSERT OR REPLACE INTO tombstones (user_id, entity_type, entity_id, version, operation_id, "
                "deleted_at) VALUES (?, ?, ?, ?, ?, ?)")
        .bindAll(userId_, entityType, id, version, operationId, now)
        .run();
    logChange(entityType, id);
}

void Entities::logChange(const QString &entityType, const QString &id)
{
    // REPLACE deletes the entity's old entry and appends a new one with a higher sequence.
    db_.prepare("INSERT OR REPLACE INTO changes (user_id, entity_type, entity_id) VALUES (?, ?, ?)")
        .bindAll(userId_, entityType, id)
        .run();
}

CardRow Entities::withMedia(CardRow card)
{
    auto &select = db_.prepare("SELECT id, kind, status, created_at FROM media WHERE user_id = ? AND card_id = ? "
                               "ORDER BY created_at, id");
    select.bindAll(userId_, card.id);
    Json media = Json::array();
    for (Json &entry : sql::collect(select, [](Statement &row) {
             Json entry = Json::object();
             entry["id"] = toStd(row.text(0));
             entry["kind"] = toStd(row.text(1));
             entry["status"] = toStd(row.text(2));
             entry["created_at"] = toStd(row.text(3));
             return entry;
         }))
        media.push_back(std::move(entry));
    card.mediaJson = toQString(media.dump());
    return card;
}

protocol::EntityState Entities::currentState(const QString &entityType, const QString &id)
{
    protocol::EntityState state;
    if (entityType == deckType)
        state.deck = deck(id);
    else if (entityType == cardType)
        if (auto found = card(id))
            state.card = withMedia(std::move(*found));
    if (!state.deck && !state.card)
        state.tombstone = tombstone(entityType, id);
    return state;
}

} // namespace mnemara::server
