#include "db/search_index.h"

#include "json/json.h"

#include <QHash>

namespace mnemara {

namespace {

Json parseLeniently(const QString &text)
{
    return parseJson(text).value_or(Json());
}

} // namespace

size_t qHash(const TagCount &t, size_t seed)
{
    return qHashMulti(seed, t.tag, t.tagLower, qint64(t.count));
}

QString toString(const TagCount &t)
{
    return QStringLiteral("TagCount(%1, %2)").arg(t.tag).arg(t.count);
}

QStringList decodeFieldValues(const QString &fieldsJson)
{
    const Json json = parseLeniently(fieldsJson);
    QStringList values;
    if (!json.is_object())
        return values;
    for (const auto &[key, value] : json.items())
        values.append(jsonPlainText(value));
    return values;
}

QStringList decodeTags(const QString &tagsJson)
{
    const Json json = parseLeniently(tagsJson);
    QStringList tags;
    if (!json.is_array())
        return tags;
    for (const auto &element : json) {
        const QString tag = jsonPlainText(element).trimmed();
        if (!tag.isEmpty())
            tags.append(tag);
    }
    return tags;
}

QString cardSearchText(const QString &fieldsJson, const QString &tagsJson)
{
    return searchNormalize((decodeFieldValues(fieldsJson) + decodeTags(tagsJson)).join(u'\n'));
}

std::vector<std::pair<QString, QString>> indexableTags(const QString &tagsJson)
{
    std::vector<std::pair<QString, QString>> entries;
    for (const QString &tag : decodeTags(tagsJson)) {
        QString lower = searchNormalize(tag);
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
    return u'%' + escapeLikeLiteral(searchNormalize(query)) + u'%';
}

} // namespace mnemara
