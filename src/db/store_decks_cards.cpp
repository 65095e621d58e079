// Store operations on decks and cards.

#include "db/row_codec.h"
#include "sqlite/statement_helpers.h"
#include "db/store.h"

namespace mnemara {

namespace {
// Each write below reports the tables it touched under these names. Deck writes are single
// statements, while card writes run inside atomically because a card spans its own row, its
// card_tags rows and its trigram row. Saving a card goes through writeCard, which works out what
// changed; deleting has to clear the three places itself, trigrams first. Counts are read from
// summary tables where possible instead of from the cards.
const QString decksTable = QStringLiteral("decks");
const QString cardsTable = QStringLiteral("cards");
const QString cardTagsTable = QStringLiteral("card_tags");

// The tail is pasted into the SQL as it stands, so callers pass fixed text with placeholders and
// bind the values afterwards.
std::string selectDecks(const char *rest)
{
    return std::string("SELECT ") + rowcodec::deckColumns + " FROM decks " + rest;
}

std::string selectCards(const char *rest)
{
    return std::string("SELECT ") + rowcodec::cardColumns + " FROM cards " + rest;
}
} // namespace

std::vector<DeckRow> Store::allDecks(const QString &account)
{
    // SQLite's built-in lower() folds ASCII letters only, so names that differ in the case of an
    // accented letter are not sorted as equals.
    Statement &s = db().prepare(selectDecks("WHERE account_id = ? ORDER BY lower(name)"));
    s.bindAll(account);
    return sql::collect(s, rowcodec::readDeck);
}

std::optional<DeckRow> Store::deckById(const QString &account, const QString &deckId)
{
    Statement &s = db().prepare(selectDecks("WHERE account_id = ? AND id = ?"));
    s.bindAll(account, deckId);
    return sql::single(s, rowcodec::readDeck);
}

void Store::upsertDeck(const DeckRow &deck)
{
    // Ten placeholders, one for each name in deckColumns, filled by bindRow in that order. Every
    // column is written, so the caller has to pass a complete deck and not just the changed
    // fields.
    Statement &s = db().prepare(std::string("INSERT OR REPLACE INTO decks (") + rowcodec::deckColumns +
                                ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    rowcodec::bindRow(s, deck);
    s.run();
    noteChanged(decksTable);
}

// The statement names the decks table alone; deleteCardsByDeck is the call that clears the deck's
// cards and their tags.
void Store::deleteDeckRow(const QString &account, const QString &deckId)
{
    db().prepare("DELETE FROM decks WHERE account_id = ? AND id = ?").bindAll(account, deckId).run();
    noteChanged(decksTable);
}

// No ORDER BY, so callers must not rely on the order of the cards; cardsByDeckNewestFirst gives a
// fixed one.
std::vector<CardRow> Store::cardsByDeck(const QString &account, const QString &deckId)
{
    Statement &s = db().prepare(selectCards("WHERE account_id = ? AND deck_id = ?"));
    s.bindAll(account, deckId);
    return sql::collect(s, rowcodec::readCard);
}

std::vector<CardRow> Store::cardsByDeckNewestFirst(const QString &account, const QString &deckId,
                                                   std::optional<int> limit)
{
    // Cards changed at the same moment (an import) keep one order: the newest row first.
    Statement &s = db().prepare(
        selectCards("WHERE account_id = ? AND deck_id = ? ORDER BY updated_at DESC, rowid DESC LIMIT ?"));
    // SQLite reads a negative LIMIT as no limit, so a missing limit becomes -1 and returns the
    // whole deck, while a limit of 0 returns nothing.
    s.bindAll(account, deckId, std::int64_t(limit.value_or(-1)));
    return sql::collect(s, rowcodec::readCard);
}

std::optional<CardRow> Store::cardById(const QString &account, const QString &cardId)
{
    Statement &s = db().prepare(selectCards("WHERE account_id = ? AND id = ?"));
    s.bindAll(account, cardId);
    return sql::single(s, rowcodec::readCard);
}

// Stage rows of 5, 0 and 7 cards for one deck give 12. A deck without a row in card_stages is
// missing from the result, so callers have to treat a missing key as zero.
QHash<QString, std::int64_t> Store::cardCountsByDeck(const QString &account)
{
    // From the kept counts: a row per deck and stage, not per card.
    Statement &s = db().prepare("SELECT deck_id, SUM(cards) FROM card_stages WHERE account_id = ? GROUP BY deck_id");
    s.bindAll(account);
    QHash<QString, std::int64_t> counts;
    for (const auto &[deck, count] : sql::collect(s, [](const Statement &row) {
             return std::pair(row.text(0), row.optionalInteger(1).value_or(0));
         }))
        counts.insert(deck, count);
    return counts;
}

// Due times are compared as text, so now has to be written in the same format as the stored
// values. A card whose due is NULL never matches. At most the 100 earliest due cards come back;
// dueCardCount has no such cap.
std::vector<CardRow> Store::dueCards(const QString &account, const QString &now, const std::optional<QString> &deckId)
{
    if (deckId) {
        Statement &s =
            db().prepare(selectCards("WHERE account_id = ? AND due <= ? AND deck_id = ? ORDER BY due LIMIT 100"));
        s.bindAll(account, now, *deckId);
        return sql::collect(s, rowcodec::readCard);
    }
    Statement &s = db().prepare(selectCards("WHERE account_id = ? AND due <= ? ORDER BY due LIMIT 100"));
    s.bindAll(account, now);
    return sql::collect(s, rowcodec::readCard);
}

std::int64_t Store::dueCardCount(const QString &account, const QString &now, const std::optional<QString> &deckId)
{
    // The kept counts of the days before today's (every due text whose first ten
    // characters sort before today's sorts before now), then today's cards one by one: the
    // same as counting every card with due <= now in text order.
    const QString today = now.left(10);
    if (deckId) {
        // The numbered parameters let both subqueries share one bound value. Without coalesce, a
        // deck with no earlier days would give NULL, and NULL plus today's count is NULL again.
        Statement &s = db().prepare(
            "SELECT (SELECT coalesce(SUM(cards), 0) FROM due_days WHERE account_id = ?1 AND deck_id = ?2 AND day < ?3) "
            "+ (SELECT COUNT(*) FROM cards WHERE account_id = ?1 AND deck_id = ?2 AND due >= ?3 AND due <= ?4)");
        s.bindAll(account, *deckId, today, now);
        return sql::integerOrZero(s);
    }
    Statement &s = db().prepare(
        "SELECT (SELECT coalesce(SUM(cards), 0) FROM due_days WHERE account_id = ?1 AND day < ?2) "
        "+ (SELECT COUNT(*) FROM cards WHERE account_id = ?1 AND due >= ?2 AND due <= ?3)");
    s.bindAll(account, today, now);
    return sql::integerOrZero(s);
}

void Store::upsertCard(const CardRow &card)
{
    atomically([&] { indexCard(card); });
}

void Store::upsertCards(const std::vector<CardRow> &cards)
{
    // One block for the whole batch. A card listed twice ends up as its last entry, because
    // writeCard reads the stored row again before each write.
    atomically([&] {
        for (const CardRow &card : cards)
            writeCard(card, false);
    });
}

void Store::deleteCardRow(const QString &account, const QString &cardId)
{
    atomically([&] {
        // Has to run before the card is deleted: forgetTrigrams finds the trigram rows through the
        // rowid in cards. It also flushes queued trigram writes first, so none is inserted later
        // for a card that is gone.
        if (searchStructuresReady_)
            forgetTrigrams("account_id = ? AND id = ?", account, cardId);
        db().prepare("DELETE FROM cards WHERE account_id = ? AND id = ?").bindAll(account, cardId).run();
        db().prepare("DELETE FROM card_tags WHERE account_id = ? AND card_id = ?").bindAll(account, cardId).run();
        noteChanged(cardsTable);
        noteChanged(cardTagsTable);
    });
}

void Store::deleteCardsByDeck(const QString &account, const QString &deckId)
{
    atomically([&] {
        Statement &ids = db().prepare("SELECT id FROM cards WHERE account_id = ? AND deck_id = ?");
        ids.bindAll(account, deckId);
        // The ids are read before the cards are deleted, since the tag rows are removed by card id
        // and the link from deck to card is lost with the cards.
        const std::vector<QString> cardIds = sql::collect(ids, [](const Statement &row) { return row.text(0); });
        if (searchStructuresReady_)
            forgetTrigrams("account_id = ? AND deck_id = ?", account, deckId);
        db().prepare("DELETE FROM cards WHERE account_id = ? AND deck_id = ?").bindAll(account, deckId).run();
        noteChanged(cardsTable);
        // Leaves the lambda only. The cards table has already been reported; with no cards there
        // are no tags to delete or report.
        if (cardIds.empty())
            return;
        Statement &tags = db().prepare("DELETE FROM card_tags WHERE account_id = ? AND card_id = ?");
        for (const QString &id : cardIds) {
            // SQLite refuses new bindings on a statement that has been stepped and not reset, so
            // the reset comes before each round.
            tags.reset();
            tags.bindAll(account, id).run();
        }
        noteChanged(cardTagsTable);
    });
}

} // namespace mnemara
