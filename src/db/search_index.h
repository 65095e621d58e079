#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <utility>
#include <vector>

namespace mnemara {

// A tag with the number of cards that carry it (any letter case).
struct TagCount {
    QString tag;       // as shown: the smallest written form
    QString tagLower;  // as filtered
    std::int64_t count = 0;
    bool operator==(const TagCount &) const = default;
};
size_t qHash(const TagCount &tagCount, size_t seed = 0);
QString toString(const TagCount &tagCount);  // "TagCount(tag, count)"

// The derived search data of a card: its lower-cased search text and its distinct tags.
// Malformed JSON never fails indexing; the broken part just contributes nothing.

// Field values, then tags, joined with "\n" and lower-cased.
QString cardSearchText(const QString &fieldsJson, const QString &tagsJson);

// (lower-cased tag, tag as first written), in order, one entry per lower-cased form.
std::vector<std::pair<QString, QString>> indexableTags(const QString &tagsJson);

// Full Unicode lower-casing, the same on the index side and the query side.
QString searchNormalize(const QString &text);

// Puts "\" before every "\", "%" and "_", for LIKE … ESCAPE '\'.
QString escapeLikeLiteral(const QString &text);

// The tags a search filters by: trimmed, lower-cased, without repeats or empty ones.
QStringList searchTagSet(const QStringList &tags);

// "%" + the escaped, lower-cased query + "%".
QString likePattern(const QString &query);

// The order of search results, for the cards table as "c": newest first; cards changed at
// the same moment (an import stores thousands at once) newest row first.
inline constexpr char searchResultOrder[] = "c.updated_at DESC, c.rowid DESC";

} // namespace mnemara
