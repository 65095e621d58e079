/*
 * Looks up interface texts by key in an English and a Russian table and fills in their values. A
 * lookup finds the key's position through one shared index, then takes the text at that position
 * from the table of the current language. Messages with named placeholders go through fill();
 * those that depend on a count go through plural(), which picks a branch of the message by the
 * language's plural rules and then puts the number in. The methods named after messages only join
 * a key to its values.
 */
#include "l10n/app_localizations.h"

#include "l10n/import_example.h"

#include "l10n/catalogue_tables.h"

#include <QHash>

namespace mnemara {

namespace {

// Built once, on the first call, from the English keys alone. The positions serve the Russian
// table too, so both tables must list the same messages in the same order.
const QHash<QString, std::size_t> &indexByKey()
{
    static const QHash<QString, std::size_t> index = [] {
        QHash<QString, std::size_t> map;
        for (std::size_t i = 0; i < l10n::messageCount; ++i)
            map.insert(QString::fromLatin1(l10n::englishMessages[i].key), i);
        return map;
    }();
    return index;
}

} // namespace

AppLocalizations::AppLocalizations(QString localeName) : localeName_(std::move(localeName)) {}

// Keeps the part before the first "_" or "-" in lower case, then swaps an outdated language code
// for its current one: "iw_IL" gives "iw" and then "he". A code not in the list comes back
// unchanged.
QString AppLocalizations::canonicalLanguage(const QString &localeName)
{
    const QString language = localeName.section(u'_', 0, 0).section(u'-', 0, 0).toLower();
    static const QHash<QString, QString> replacements{
        {QStringLiteral("in"), QStringLiteral("id")}, {QStringLiteral("iw"), QStringLiteral("he")},
        {QStringLiteral("ji"), QStringLiteral("yi")}, {QStringLiteral("jw"), QStringLiteral("jv")},
        {QStringLiteral("mo"), QStringLiteral("ro")},
    };
    return replacements.value(language, language);
}

bool AppLocalizations::isSupported(const QString &localeName)
{
    const QString language = canonicalLanguage(localeName);
    return language == QLatin1String("en") || language == QLatin1String("ru");
}

// Every language other than Russian falls back to English, so the text lookup works even for a
// locale that isSupported() turns down.
QString AppLocalizations::languageCode() const
{
    return canonicalLanguage(localeName_) == QLatin1String("ru") ? QStringLiteral("ru") : QStringLiteral("en");
}

QString AppLocalizations::text(const QString &key) const
{
    const auto it = indexByKey().constFind(key);
    // An unknown key gives an empty string, not an error, and fill() and plural() pass that
    // emptiness on. A misspelled key therefore shows up only as a blank text.
    if (it == indexByKey().constEnd())
        return QString();
    const auto &table = languageCode() == QLatin1String("ru") ? l10n::russianMessages : l10n::englishMessages;
    return QString::fromUtf8(table[*it].text);
}

QList<QString> AppLocalizations::keys()
{
    QList<QString> all;
    for (const l10n::Message &message : l10n::englishMessages)
        all.append(QString::fromLatin1(message.key));
    return all;
}

// Replaces each occurrence of a name in braces. A name the message lacks changes nothing, and a
// placeholder with no value given stays visible in the result.
QString AppLocalizations::fill(const char *key, std::initializer_list<std::pair<const char *, QString>> values) const
{
    QString result = text(QString::fromLatin1(key));
    // In the given order: a value that itself holds a later placeholder gets that one filled too.
    for (const auto &[name, value] : values)
        result.replace(u'{' + QString::fromLatin1(name) + u'}', value);
    return result;
}

QString AppLocalizations::aiImportPrompt() const
{
    return fill("aiImportPromptTemplate", {{"example", importExampleDocument()}});
}

// Russian goes by the last one and two digits: 1 and 21 are "one", 2 to 4 and 22 are "few", 5, 11
// to 14 and 20 are "many". Other languages tell only 1 from the rest.
QString AppLocalizations::pluralCategory(qint64 n, const QString &languageCode)
{
    if (languageCode != QLatin1String("ru"))
        return n == 1 ? QStringLiteral("one") : QStringLiteral("other");
    // The remainder keeps the sign of n in C++, so 10 is added and the remainder taken again to
    // land in 0 to 9: −3 gives 7.
    const qint64 a = ((n % 10) + 10) % 10;
    const qint64 b = ((n % 100) + 100) % 100;
    if (a == 1 && b != 11)
        return QStringLiteral("one");
    // 11 also ends here: its last digit is 1, but the check above refused it, and a < 2 catches
    // it.
    if (a < 2 || a > 4 || (b >= 12 && b <= 14))
        return QStringLiteral("many");
    return QStringLiteral("few");
}

// Splits a message such as "{count, plural, one{{count} card} other{{count} cards}}" into pairs of
// category and text. A message without this opening gives an empty list, which formatPlural()
// takes as a plain text.
QList<std::pair<QString, QString>> AppLocalizations::pluralBranches(const QString &message)
{
    QList<std::pair<QString, QString>> branches;
    const QString marker = QStringLiteral(", plural,");
    if (!message.startsWith(QStringLiteral("{count")) || !message.contains(marker))
        return branches;
    qsizetype at = message.indexOf(marker) + marker.size();
    const auto skipSpaces = [&] {
        while (at < message.size() && message[at] == u' ')
            ++at;
    };
    for (;;) {
        skipSpaces();
        // A closing brace found where a category should begin is the one that ends the whole
        // message.
        if (at >= message.size() || message[at] == u'}')
            break;
        const qsizetype open = message.indexOf(u'{', at);
        if (open < 0)
            break;
        const QString category = message.mid(at, open - at).trimmed();
        // Branches may hold placeholders with braces of their own, so the depth is counted;
        // stopping at the first closing brace would cut "{count} card" after "{count".
        int depth = 1;
        qsizetype close = open + 1;
        for (; close < message.size() && depth > 0; ++close) {
            if (message[close] == u'{')
                ++depth;
            else if (message[close] == u'}')
                --depth;
        }
        if (depth != 0)
            break;  // an unclosed branch ends the scan unstored
        // The loop leaves `close` one past the closing brace, hence the 2. For "one{{count}
        // card}", open is 3 and close 17, which gives the 12 characters between the outer braces.
        const QString branch = message.mid(open + 1, close - open - 2);
        const auto existing = std::find_if(branches.begin(), branches.end(),
                                           [&](const auto &b) { return b.first == category; });
        // When a category is repeated, the last text wins but keeps the first one's place.
        if (existing != branches.end())
            existing->second = branch;
        else
            branches.append({category, branch});
        at = close;
    }
    return branches;
}

QString AppLocalizations::formatPlural(const QString &message, qint64 n) const
{
    const auto branches = pluralBranches(message);
    const auto find = [&](const QString &category) -> std::optional<QString> {
        for (const auto &[c, text] : branches)
            if (c == category)
                return text;
        return std::nullopt;
    };
    // Falls back from the exact category to "other", then to the whole message. An English message
    // needs only "one" and "other", while a Russian one lacking "few" shows its "other" text for
    // 3.
    QString chosen = find(pluralCategory(n, languageCode()))
                         .value_or(find(QStringLiteral("other")).value_or(message));
    // The number goes in after the choice, so a message without branches still has its "{count}"
    // filled.
    return chosen.replace(QStringLiteral("{count}"), QString::number(n));
}

QString AppLocalizations::plural(const char *key, qint64 count) const
{
    return formatPlural(text(QString::fromLatin1(key)), count);
}

QString AppLocalizations::changesFailedToSync(qint64 count) const
{
    return plural("changesFailedToSync", count);
}

QString AppLocalizations::changesReplaced(qint64 count) const
{
    return plural("changesReplaced", count);
}
QString AppLocalizations::signOutUnsyncedWarning(qint64 count) const
{
    return plural("signOutUnsyncedWarning", count);
}
// Uses fill(), not plural(): the number goes into one fixed wording, whatever its value.
QString AppLocalizations::resultsFound(qint64 count) const
{
    return fill("resultsFound", {{"count", QString::number(count)}});
}
QString AppLocalizations::cardsCount(qint64 count) const
{
    return plural("cardsCount", count);
}
QString AppLocalizations::seedSelected(const QString &name) const { return fill("seedSelected", {{"name", name}}); }
QString AppLocalizations::deckActions(const QString &name) const { return fill("deckActions", {{"name", name}}); }
QString AppLocalizations::speechNoVoice(const QString &language) const
{
    return fill("speechNoVoice", {{"language", language}});
}
QString AppLocalizations::cardActions(const QString &name) const { return fill("cardActions", {{"name", name}}); }
QString AppLocalizations::importDeckCreated(const QString &name) const
{
    return fill("importDeckCreated", {{"name", name}});
}
QString AppLocalizations::importDeckUpdated(const QString &name) const
{
    return fill("importDeckUpdated", {{"name", name}});
}
QString AppLocalizations::noResultsFor(const QString &query) const { return fill("noResultsFor", {{"query", query}}); }
QString AppLocalizations::languagePair(const QString &from, const QString &to) const
{
    return fill("languagePair", {{"from", from}, {"to", to}});
}
// The index is filled first, so a reason that itself contains "{index}" keeps it as written.
QString AppLocalizations::importCardIssue(qint64 index, const QString &reason) const
{
    return fill("importCardIssue", {{"index", QString::number(index)}, {"reason", reason}});
}
QString AppLocalizations::importErrorVersion(const QString &value) const
{
    return fill("importErrorVersion", {{"value", value}});
}
QString AppLocalizations::importErrorDeckNameTooLong(const QString &value) const
{
    return fill("importErrorDeckNameTooLong", {{"value", value}});
}
QString AppLocalizations::importErrorDeckLanguage(const QString &value) const
{
    return fill("importErrorDeckLanguage", {{"value", value}});
}
QString AppLocalizations::importErrorDeckTranslationLanguage(const QString &value) const
{
    return fill("importErrorDeckTranslationLanguage", {{"value", value}});
}
QString AppLocalizations::importIssueUnknownType(const QString &type) const
{
    return fill("importIssueUnknownType", {{"type", type}});
}
QString AppLocalizations::importIssueMissingField(const QString &field) const
{
    return fill("importIssueMissingField", {{"field", field}});
}
QString AppLocalizations::importIssueBlankField(const QString &field) const
{
    return fill("importIssueBlankField", {{"field", field}});
}
QString AppLocalizations::importIssueInvalidValue(const QString &field) const
{
    return fill("importIssueInvalidValue", {{"field", field}});
}
QString AppLocalizations::importWillCreateCount(qint64 count) const { return plural("importWillCreateCount", count); }
QString AppLocalizations::importCreatedCount(qint64 count) const { return plural("importCreatedCount", count); }
QString AppLocalizations::importDuplicatesCount(qint64 count) const { return plural("importDuplicatesCount", count); }
QString AppLocalizations::importFailedCount(qint64 count) const { return plural("importFailedCount", count); }
QString AppLocalizations::cardsDue(qint64 count) const
{
    return plural("cardsDue", count);
}

} // namespace mnemara
