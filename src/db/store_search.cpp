// Store operations of the card search index.

#include "db/row_codec.h"
#include "db/search_index.h"
#include "db/statement_helpers.h"
#include "db/store.h"

#include <QSet>

namespace mnemara {

std::vector<CardRow> Store::searchCards(const QString &account, const QString &query, const QStringList &tags)
{
    const QString trimmed = query.trimmed();
    QStringList tagSet;
    for (const QString &tag : tags) {
        const QString lower = searchNormalize(tag.trimmed());
        if (!lower.isEmpty() && !tagSet.contains(lower))
            tagSet.append(lower);
    }

    std::string where = "c.account_id = ?";
    if (!trimmed.isEmpty())
        where += " AND c.search_text LIKE ? ESCAPE '\\'";
    if (!tagSet.isEmpty()) {
        std::string placeholders;
        for (qsizetype i = 0; i < tagSet.size(); ++i)
            placeholders += i ? ", ?" : "?";
        where += " AND (SELECT COUNT(DISTINCT t.tag_lower) FROM card_tags t WHERE t.account_id = c.account_id "
                 "AND t.card_id = c.id AND t.tag_lower IN (" + placeholders + ")) = ?";
    }
    static const std::string columns = [] {
        std::string qualified;
        for (const QString &column : QString::fromLatin1(rowcodec::cardColumns).split(QStringLiteral(", ")))
            qualified += (qualified.empty() ? "c." : ", c.") + column.toStdString();
        return qualified;
    }();
    Statement &s = db().prepare("SELECT " + columns + " FROM cards c WHERE " + where +
                                " ORDER BY c.updated_at DESC LIMIT ?");
    int index = 0;
    s.bind(++index, account);
    if (!trimmed.isEmpty())
        s.bind(++index, likePattern(trimmed));
    for (const QString &tag : tagSet)
        s.bind(++index, tag);
    if (!tagSet.isEmpty())
        s.bind(++index, std::int64_t(tagSet.size()));
    s.bind(++index, searchLimit);
    return sql::collect(s, rowcodec::readCard);
}

std::vector<TagCount> Store::tagCounts(const QString &account)
{
    Statement &s = db().prepare("SELECT tag_lower, MIN(tag), COUNT(card_id) FROM card_tags WHERE account_id = ? "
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
    CardRow indexed = row;
    indexed.searchText = cardSearchText(row.fieldsJson, row.tagsJson);

    Statement &upsert = db().prepare(std::string("INSERT OR REPLACE INTO cards (") + rowcodec::cardColumns +
                                     ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    rowcodec::bindRow(upsert, indexed);
    upsert.run();
    noteChanged(QStringLiteral("cards"));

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
    for (const CardRow &card : allCardsOfAllAccounts())
        indexCard(card);
}

} // namespace mnemara
