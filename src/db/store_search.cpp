// Store operations of the card search index.

#include "db/row_codec.h"
#include "db/search_index.h"
#include "sqlite/statement_helpers.h"
#include "db/store.h"

#include <QSet>

namespace mnemara {

namespace {

// Beyond this many candidates a driver is no longer selective, and walking the cards
// newest first (stopping at the limit) is the cheaper plan.
constexpr int selectiveCandidates = 3000;

const std::string &qualifiedCardColumns()
{
    static const std::string columns = [] {
        std::string qualified;
        for (const QString &column : QString::fromLatin1(rowcodec::cardColumns).split(QStringLiteral(", ")))
            qualified += (qualified.empty() ? "c." : ", c.") + column.toStdString();
        return qualified;
    }();
    return columns;
}

// The trigram-index query for texts that contain `text`: every trigram of it must be there.
std::optional<QString> trigramMatch(const QString &text)
{
    const QList<uint> codePoints = text.toUcs4();
    if (codePoints.size() < 3)
        return std::nullopt;
    QStringList terms;
    for (qsizetype i = 0; i + 3 <= codePoints.size(); ++i) {
        QString trigram = QString::fromUcs4(reinterpret_cast<const char32_t *>(codePoints.constData() + i), 3);
        trigram.replace(u'"', QStringLiteral("\"\""));
        const QString term = u'"' + trigram + u'"';
        if (!terms.contains(term))
            terms.append(term);
    }
    return terms.join(QStringLiteral(" AND "));
}

} // namespace

std::vector<CardRow> Store::searchCards(const QString &account, const QString &query, const QStringList &tags)
{
    // A search inside a transaction sees the cards it wrote.
    flushTrigrams();
    const QString trimmed = query.trimmed();
    const QStringList tagSet = searchTagSet(tags);

    // The statement that defines the result. The cheaper plans below narrow the rows it
    // looks at to a set that holds every row it would return, and test each tag with one
    // key lookup instead of counting; the conditions, order and limit are otherwise its
    // own, so the plans return the same cards.
    std::string literalWhere = "c.account_id = ?";
    std::string where = literalWhere;
    if (!trimmed.isEmpty()) {
        literalWhere += " AND c.search_text LIKE ? ESCAPE '\\'";
        where += " AND c.search_text LIKE ? ESCAPE '\\'";
    }
    if (!tagSet.isEmpty()) {
        std::string placeholders;
        for (qsizetype i = 0; i < tagSet.size(); ++i)
            placeholders += i ? ", ?" : "?";
        // A card's search text holds its tags, so a tag missing from the text rules the card
        // out before any key lookup (most cards of a walk are ruled out this way).
        for (qsizetype i = 0; i < tagSet.size(); ++i)
            where += " AND instr(c.search_text, ?) > 0";
        for (qsizetype i = 0; i < tagSet.size(); ++i)
            where += " AND EXISTS (SELECT 1 FROM card_tags t WHERE t.account_id = c.account_id AND t.card_id = c.id "
                     "AND t.tag_lower = ?)";
        literalWhere += " AND (SELECT COUNT(DISTINCT t.tag_lower) FROM card_tags t WHERE t.account_id = c.account_id "
                        "AND t.card_id = c.id AND t.tag_lower IN (" + placeholders + ")) = ?";
    }
    const std::string tail = std::string(" ORDER BY ") + searchResultOrder + " LIMIT ?";
    const auto bindConditions = [&](Statement &s, int index, bool literal) {
        s.bind(++index, account);
        if (!trimmed.isEmpty())
            s.bind(++index, likePattern(trimmed));
        for (int pass = literal ? 1 : 2; pass > 0; --pass)
            for (const QString &tag : tagSet)
                s.bind(++index, tag);
        if (literal && !tagSet.isEmpty())
            s.bind(++index, std::int64_t(tagSet.size()));
        s.bind(++index, searchLimit);
    };
    const auto bindFast = [&](Statement &s, int index) { bindConditions(s, index, false); };
    const auto selective = [&](const char *countSql, const auto &...args) {
        Statement &count = db().prepare(countSql);
        count.bindAll(args..., std::int64_t(selectiveCandidates + 1));
        return sql::integerOrZero(count) <= selectiveCandidates;
    };
    const std::string select = "SELECT " + qualifiedCardColumns() + " FROM cards c ";

    if (!searchStructuresReady_) {
        Statement &s = db().prepare(select + "WHERE " + literalWhere + tail);
        bindConditions(s, 0, true);
        return sql::collect(s, rowcodec::readCard);
    }

    // A rare text: the cards whose search text holds all of its trigrams.
    if (const auto match = trigramMatch(searchNormalize(trimmed));
        match && selective("SELECT COUNT(*) FROM (SELECT rowid FROM card_search_trigrams "
                           "WHERE card_search_trigrams MATCH ? LIMIT ?)",
                           *match)) {
        // NOT INDEXED: the cards are looked up by rowid. Left to itself the planner walks the
        // account's cards in result order and tests each against the candidates (15 ms
        // instead of 0.2 ms for ten candidates among 100,000 cards).
        Statement &s = db().prepare("SELECT " + qualifiedCardColumns() +
                                    " FROM cards c NOT INDEXED WHERE c.rowid IN (SELECT rowid FROM card_search_trigrams "
                                    "WHERE card_search_trigrams MATCH ?) AND " + where + tail);
        s.bind(1, *match);
        bindFast(s, 1);
        return sql::collect(s, rowcodec::readCard);
    }

    // A rare tag: the cards that carry it.
    for (const QString &tag : tagSet) {
        if (!selective("SELECT COUNT(*) FROM (SELECT 1 FROM card_tags WHERE account_id = ? AND tag_lower = ? LIMIT ?)",
                       account, tag))
            continue;
        Statement &s = db().prepare(select + "WHERE c.id IN (SELECT card_id FROM card_tags "
                                             "WHERE account_id = ? AND tag_lower = ?) AND " + where + tail);
        s.bind(1, account);
        s.bind(2, tag);
        bindFast(s, 2);
        return sql::collect(s, rowcodec::readCard);
    }

    // Common terms: newest first, stopping at the limit.
    Statement &s = db().prepare("SELECT " + qualifiedCardColumns() +
                                " FROM cards c INDEXED BY idx_cards_account_updated WHERE " + where + tail);
    bindFast(s, 0);
    return sql::collect(s, rowcodec::readCard);
}

std::vector<TagCount> Store::tagCounts(const QString &account)
{
    // From the kept counts: a row per written form, not per card.
    Statement &s = db().prepare("SELECT tag_lower, MIN(tag), SUM(cards) FROM tag_cards WHERE account_id = ? "
                                "GROUP BY tag_lower ORDER BY tag_lower");
    s.bindAll(account);
    return sql::collect(s, [](const Statement &row) {
        return TagCount{.tag = row.optionalText(1).value_or(row.text(0)),
                        .tagLower = row.text(0),
                        .count = row.optionalInteger(2).value_or(0)};
    });
}

void Store::indexCard(const CardRow &row)
{
    atomically([&] { writeCard(row, false); });
}

void Store::flushTrigrams()
{
    // In order: a card written twice in one transaction has its row replaced twice.
    for (const TrigramWrite &write : pendingTrigrams_) {
        if (write.replaces)
            db().prepare("DELETE FROM card_search_trigrams WHERE rowid = ?").bindAll(write.rowid).run();
        db().prepare("INSERT INTO card_search_trigrams (rowid, search_text) VALUES (?, ?)")
            .bindAll(write.rowid, write.text)
            .run();
    }
    pendingTrigrams_.clear();
}

void Store::writeCard(const CardRow &row, bool reindex)
{
    // Most writes of a known card change its schedule or version only (a review, a push
    // result, a pull echoing this device's own change): the search text and tag rows are
    // rewritten only when the fields or tags changed, and a row equal to the stored one is
    // not written at all. The row keeps its rowid, so its trigram row stays its own.
    static const std::string selectStored =
        std::string("SELECT ") + rowcodec::cardColumns + ", rowid FROM cards WHERE account_id = ? AND id = ?";
    Statement &read = db().prepare(selectStored);
    read.bindAll(row.accountId, row.id);
    std::optional<CardRow> stored;
    std::int64_t rowid = 0;
    if (read.step()) {
        stored = rowcodec::readCard(read);
        rowid = read.integer(int(CardRow::fieldNames.size()));
    }
    read.reset();

    const bool sameText = !reindex && stored && stored->searchText && stored->fieldsJson == row.fieldsJson &&
                          stored->tagsJson == row.tagsJson;
    CardRow written = row;
    written.searchText = sameText ? stored->searchText : std::optional(cardSearchText(row.fieldsJson, row.tagsJson));
    if (sameText && written == *stored)
        return;

    static const std::string upsertSql = [] {
        // Every column but the key (account_id, id) takes the new value.
        QStringList assignments;
        for (const QString &column : QString::fromLatin1(rowcodec::cardColumns).split(QStringLiteral(", ")).mid(2))
            assignments.append(column + QStringLiteral(" = excluded.") + column);
        return std::string("INSERT INTO cards (") + rowcodec::cardColumns +
               ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (account_id, id) DO UPDATE SET " +
               assignments.join(QStringLiteral(", ")).toStdString();
    }();
    Statement &upsert = db().prepare(upsertSql);
    rowcodec::bindRow(upsert, written);
    upsert.run();
    if (!stored)
        rowid = db().lastInsertRowid();
    noteChanged(QStringLiteral("cards"));

    if (searchStructuresReady_ && !sameText)
        pendingTrigrams_.push_back({rowid, stored.has_value(), *written.searchText});

    if (stored && !reindex && stored->tagsJson == row.tagsJson)
        return;
    if (stored)
        db().prepare("DELETE FROM card_tags WHERE account_id = ? AND card_id = ?").bindAll(row.accountId, row.id).run();
    Statement &insertTag = db().prepare(
        "INSERT INTO card_tags (account_id, card_id, tag, tag_lower) VALUES (?, ?, ?, ?) "
        "ON CONFLICT (account_id, card_id, tag_lower) DO UPDATE SET tag = excluded.tag");
    for (const auto &[lower, tag] : indexableTags(row.tagsJson)) {
        insertTag.reset();
        insertTag.bindAll(row.accountId, row.id, tag, lower).run();
    }
    noteChanged(QStringLiteral("card_tags"));
}

void Store::forgetTrigrams(const char *cardFilter, const QString &account, const QString &value)
{
    flushTrigrams();
    db().prepare(std::string("DELETE FROM card_search_trigrams WHERE rowid IN (SELECT rowid FROM cards WHERE ") +
                 cardFilter + ")")
        .bindAll(account, value)
        .run();
}

std::vector<CardRow> Store::allCardsOfAllAccounts()
{
    Statement &s = db().prepare(std::string("SELECT ") + rowcodec::cardColumns + " FROM cards");
    std::vector<CardRow> cards;
    while (s.step())
        cards.push_back(rowcodec::readCard(s));
    s.reset();
    return cards;
}

void Store::rebuildSearchIndex()
{
    // Read everything first: re-writing rows while a SELECT walks the same table could
    // visit replaced rows twice.
    atomically([&] {
        for (const CardRow &card : allCardsOfAllAccounts())
            writeCard(card, true);
    });
}

} // namespace mnemara
