/*
 * Reads and writes one user's decks, cards and tombstones, with the user id bound into every
 * statement. Saves and deletes adjust users.content_bytes, write or remove the row and give the
 * entity a new number in the changes table through logChange. A delete leaves a tombstone, and
 * currentState puts together what is there now. One change takes several statements and no method
 * here opens a transaction, so callers need one around them to keep rows, byte count and log in
 * step.
 */
#include "entities.h"

#include "user_counters.h"

namespace mnemara::server {

std::optional<DeckRow> Entities::deck(const QString &id)
{
    return db_
        .query("SELECT name, description, color, language, translation_language, version, created_at, updated_at "
               "FROM decks WHERE user_id = $1 AND id = $2",
               userId_, id)
        .single([&](const SqlRow &row) {
        return DeckRow{userId_, id, row.text(0), row.text(1), row.text(2), row.text(3), row.text(4), row.integer(5),
                       row.text(6), row.text(7)};
    });
}

std::optional<CardRow> Entities::card(const QString &id)
{
    return db_
        .query("SELECT deck_id, card_type, fields_json, tags_json, tts_media_id, tts_media_slug, version, sched_json, "
               "due, created_at, updated_at FROM cards WHERE user_id = $1 AND id = $2",
               userId_, id)
        .single([&](const SqlRow &row) {
        // Columns are read by position, so the numbers below must follow the SELECT list.
        // mediaJson is not filled here; withMedia does that.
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
    return db_
        .query("SELECT version, operation_id, deleted_at FROM tombstones "
               "WHERE user_id = $1 AND entity_type = $2 AND entity_id = $3",
               userId_, entityType, id)
        .single([&](const SqlRow &row) {
        return TombstoneRow{userId_, entityType, id, row.integer(0), row.text(1), row.text(2)};
    });
}

QStringList Entities::cardIdsOfDeck(const QString &deckId)
{
    const auto ids = db_.query("SELECT id FROM cards WHERE user_id = $1 AND deck_id = $2 ORDER BY id", userId_, deckId)
                         .collect([](const SqlRow &row) { return row.text(0); });
    return QStringList(ids.begin(), ids.end());
}

std::int64_t Entities::cardCount()
{
    return db_.query("SELECT COUNT(*) FROM cards WHERE user_id = $1", userId_).integerOrZero();
}

std::int64_t Entities::deckCount()
{
    return db_.query("SELECT COUNT(*) FROM decks WHERE user_id = $1", userId_).integerOrZero();
}

std::int64_t Entities::contentBytes()
{
    return db_.query("SELECT content_bytes FROM users WHERE id = $1", userId_).integerOrZero();
}

// Counts bytes of UTF-8, not characters: the name "Été" weighs 5. Deletes subtract this size from
// the stored total, so changing what is counted would put existing totals out of step.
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
    // The sum is made in the database, so the old value need not be read first. A change of 0, the
    // default of both saves, leaves the user's row unwritten.
    if (change != 0)
        db_.execute("UPDATE users SET content_bytes = content_bytes + $1 WHERE id = $2", change, userId_);
}

void Entities::saveDeck(const DeckRow &deck, std::int64_t contentGrowth)
{
    // The growth is a difference and may be negative: a name cut from 10 bytes to 4 comes as -6.
    // Passing the full size of a deck that exists already would count it twice.
    _addContentBytes(contentGrowth);
    // One statement serves new and existing decks. On a conflict every column but the key is
    // replaced, so the caller must pass a complete row.
    db_.execute("INSERT INTO decks (user_id, id, name, description, color, language, translation_language, version, "
                "created_at, updated_at) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10) "
                "ON CONFLICT (user_id, id) DO UPDATE SET name = excluded.name, description = excluded.description, "
                "color = excluded.color, language = excluded.language, "
                "translation_language = excluded.translation_language, version = excluded.version, "
                "created_at = excluded.created_at, updated_at = excluded.updated_at",
                userId_, deck.id, deck.name, deck.description, deck.color, deck.language, deck.translationLanguage,
                deck.version, deck.createdAt, deck.updatedAt);
    logChange(deckType, deck.id);
}

void Entities::saveCard(const CardRow &card, std::int64_t contentGrowth)
{
    _addContentBytes(contentGrowth);
    // The schedule is replaced along with the texts, so a row built from older data would set
    // schedJson and due back.
    db_.execute("INSERT INTO cards (user_id, id, deck_id, card_type, fields_json, tags_json, tts_media_id, "
                "tts_media_slug, version, sched_json, due, created_at, updated_at) "
                "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13) "
                "ON CONFLICT (user_id, id) DO UPDATE SET deck_id = excluded.deck_id, card_type = excluded.card_type, "
                "fields_json = excluded.fields_json, tags_json = excluded.tags_json, "
                "tts_media_id = excluded.tts_media_id, tts_media_slug = excluded.tts_media_slug, "
                "version = excluded.version, sched_json = excluded.sched_json, due = excluded.due, "
                "created_at = excluded.created_at, updated_at = excluded.updated_at",
                userId_, card.id, card.deckId, card.cardType, card.fieldsJson, card.tagsJson, card.ttsMediaId,
                card.ttsMediaSlug, card.version, card.schedJson, card.due, card.createdAt, card.updatedAt);
    logChange(cardType, card.id);
}

QStringList Entities::deleteDeck(const DeckRow &deck, const QString &operationId, const QString &now)
{
    QStringList files;
    // The cards go one by one through deleteCard, so that each gets its tombstone and its place in
    // the log and has its bytes taken off; a single DELETE by deck_id would do none of that. The
    // deck itself is logged after its cards.
    for (const QString &cardId : cardIdsOfDeck(deck.id))
        if (const auto card = this->card(cardId))
            files += deleteCard(*card, operationId, now);
    db_.execute("DELETE FROM decks WHERE user_id = $1 AND id = $2", userId_, deck.id);
    _addContentBytes(-contentSize(deck));
    recordTombstone(deckType, deck.id, deck.version + 1, operationId, now);
    return files;
}

QStringList Entities::deleteCard(const CardRow &card, const QString &operationId, const QString &now)
{
    // The names have to be read before the rows go, as the media rows are where this code finds
    // them.
    const auto names = db_.query("SELECT file_name FROM media WHERE user_id = $1 AND card_id = $2", userId_, card.id)
                           .collect([](const SqlRow &row) { return row.text(0); });
    db_.execute("DELETE FROM media WHERE user_id = $1 AND card_id = $2", userId_, card.id);
    db_.execute("DELETE FROM cards WHERE user_id = $1 AND id = $2", userId_, card.id);
    // Subtracts the size of the row passed in, so that must be the one stored now; an older copy
    // with shorter texts would leave the total too high.
    _addContentBytes(-contentSize(card));
    // The delete counts as one more version: a card at version 4 leaves a tombstone at 5.
    recordTombstone(cardType, card.id, card.version + 1, operationId, now);
    return QStringList(names.begin(), names.end());
}

void Entities::recordTombstone(const QString &entityType, const QString &id, std::int64_t version,
                               const QString &operationId, const QString &now)
{
    // An entity saved again after a delete and then deleted once more keeps one tombstone, the
    // latest.
    db_.execute("INSERT INTO tombstones (user_id, entity_type, entity_id, version, operation_id, deleted_at) "
                "VALUES ($1, $2, $3, $4, $5, $6) ON CONFLICT (user_id, entity_type, entity_id) DO UPDATE SET "
                "version = excluded.version, operation_id = excluded.operation_id, deleted_at = excluded.deleted_at",
                userId_, entityType, id, version, operationId, now);
    logChange(entityType, id);
}

// A card logged at 3 and saved again when the next number is 9 has one row, at 9. A reader that
// stopped at 8 therefore meets it again, and one that starts from 0 meets it once.
void Entities::logChange(const QString &entityType, const QString &id)
{
    // The entity's one entry moves to the user's next place in the log.
    db_.execute("INSERT INTO changes (user_id, entity_type, entity_id, seq) VALUES ($1, $2, $3, $4) "
                "ON CONFLICT (user_id, entity_type, entity_id) DO UPDATE SET seq = excluded.seq",
                userId_, entityType, id, nextChangeSeq(db_, userId_));
}

CardRow Entities::withMedia(CardRow card)
{
    // Starts as an array, so a card without media gets [] and not null. Ordering by id after
    // created_at keeps the order fixed when two records have the same time.
    Json media = Json::array();
    for (Json &entry : db_.query("SELECT id, kind, status, created_at FROM media WHERE user_id = $1 AND card_id = $2 "
                                 "ORDER BY created_at, id",
                                 userId_, card.id)
                           .collect([](const SqlRow &row) {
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
    // Saves do not remove an old tombstone, so it is looked up only when there is no live row. A
    // type that is neither deck nor card comes straight to this lookup.
    if (!state.deck && !state.card)
        state.tombstone = tombstone(entityType, id);
    return state;
}

} // namespace mnemara::server
