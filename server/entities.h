#pragma once

#include "protocol/snapshots.h"
#include "records/rows.h"
#include "sql_session.h"
#include "json/json.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace mnemara::server {

inline const QString deckType = QStringLiteral("deck");
inline const QString cardType = QStringLiteral("card");

// A user's decks, cards and tombstones (rows with the user id as account id), and the
// change log that pull reads.
class Entities {
public:
    Entities(SqlSession &db, QString userId) : db_(db), userId_(std::move(userId)) {}

    std::optional<DeckRow> deck(const QString &id);
    std::optional<CardRow> card(const QString &id);
    std::optional<TombstoneRow> tombstone(const QString &entityType, const QString &id);
    QStringList cardIdsOfDeck(const QString &deckId);
    std::int64_t cardCount();
    std::int64_t deckCount();

    // What the account's content weighs against its quota: the bytes of its decks' names and
    // descriptions and of its cards' fields and tags. Deletes keep it; a save adds the
    // `contentGrowth` its caller measured (a push; reviews and recordings leave the texts).
    std::int64_t contentBytes();
    static std::int64_t contentSize(const DeckRow &deck);
    static std::int64_t contentSize(const CardRow &card);

    void saveDeck(const DeckRow &deck, std::int64_t contentGrowth = 0);
    void saveCard(const CardRow &card, std::int64_t contentGrowth = 0);

    // Removes the entity, records its tombstone and logs the change. A card's media rows
    // go with it; their file names are returned so the caller can delete the files once
    // the transaction has committed.
    QStringList deleteDeck(const DeckRow &deck, const QString &operationId, const QString &now);
    QStringList deleteCard(const CardRow &card, const QString &operationId, const QString &now);
    void recordTombstone(const QString &entityType, const QString &id, std::int64_t version,
                         const QString &operationId, const QString &now);

    // Moves the entity to the end of the change log; the log holds one entry per entity.
    void logChange(const QString &entityType, const QString &id);

    // The card as it is sent: its media are the card's media records.
    CardRow withMedia(CardRow card);

    // The entity's present state (a card with its media) or its tombstone; empty when the
    // entity was never seen.
    protocol::EntityState currentState(const QString &entityType, const QString &id);

private:
    void _addContentBytes(std::int64_t change);

    SqlSession &db_;
    QString userId_;
};

} // namespace mnemara::server
