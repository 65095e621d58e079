/*
 * Derives the text and tags a card is searched by, and shapes queries to match them. Both sides
 * pass through searchNormalize, so letter case drops out before anything is compared. The
 * functions share no state.
 */
#include "db/search_index.h"

#include "domain/models.h"

#include <QHash>

namespace mnemara {

size_t qHash(const TagCount &t, size_t seed)
{
    // Covers the same three fields as the defaulted ==, so equal values hash alike.
    return qHashMulti(seed, t.tag, t.tagLower, qint64(t.count));
}

QString toString(const TagCount &t)
{
    return QStringLiteral("TagCount(%1, %2)").arg(t.tag).arg(t.count);
}

QString cardSearchText(const QString &fieldsJson, const QString &tagsJson)
{
    QStringList texts;
    for (const auto &[key, value] : decodeFields(fieldsJson).entries())
        texts.append(value);
    // The newline keeps a query without one from matching across two neighbouring values.
    return searchNormalize((texts + decodeTags(tagsJson)).join(u'\n'));
}

std::vector<std::pair<QString, QString>> indexableTags(const QString &tagsJson)
{
    std::vector<std::pair<QString, QString>> entries;
    for (const QString &tag : decodeTags(tagsJson)) {
        QString lower = searchNormalize(tag);
        // ["Verb", "verb"] gives one entry, (verb, Verb): the first spelling wins.
        const bool seen = std::any_of(entries.begin(), entries.end(),
                                      [&](const auto &entry) { return entry.first == lower; });
        if (!seen)
            entries.emplace_back(std::move(lower), tag);
    }
    return entries;
}

QString searchNormalize(const QString &text)
{
    return text.toLower();
}

QString escapeLikeLiteral(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size() + 4);
    for (const QChar c : text) {
        if (c == u'\\' || c == u'%' || c == u'_')
            escaped += u'\\';
        escaped += c;
    }
    return escaped;
}

QStringList searchTagSet(const QStringList &tags)
{
    QStringList set;
    for (const QString &tag : tags) {
        const QString lower = searchNormalize(tag.trimmed());
        if (!lower.isEmpty() && !set.contains(lower))
            set.append(lower);
    }
    return set;
}

QString likePattern(const QString &query)
{
    // Escaping comes before the wildcards are added, so only the outer % signs stay active: "A_b"
    // becomes %a\_b%.
    return u'%' + escapeLikeLiteral(searchNormalize(query)) + u'%';
}

} // namespace mnemara
