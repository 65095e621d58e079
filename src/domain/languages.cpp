/*
 * Turns language tags into one canonical form and looks them up in a fixed catalogue to find
 * display names and speech tags. Lookups by tag first go through normalizeLanguageTag, which keeps
 * three results apart: none for an invalid tag, an empty string for no language, and the canonical
 * tag otherwise. The catalogue and the hash built from it are function-local statics, filled on
 * first use and read-only afterwards, so no set-up call is needed. Labels may fall back from a
 * regional tag to its base language, while speech tags need an exact entry or pass through
 * unchanged.
 */
#include "domain/languages.h"

#include <QHash>
#include <QRegularExpression>

namespace mnemara {

namespace {

// Keys are lower-cased codes, so "pt-BR" is stored under "pt-br" and a lookup has to lower-case
// its tag as well. Each call returns the same map, which is why iterators from two separate calls
// can be compared.
const QHash<QString, LanguageOption> &_byCode()
{
    static const QHash<QString, LanguageOption> byCode = [] {
        QHash<QString, LanguageOption> map;
        for (const LanguageOption &option : languageCatalogue())
            map.insert(option.code.toLower(), option);
        return map;
    }();
    return byCode;
}

// Two or three letters, then up to three subtags of 2 to 8 letters or digits: "sr-Latn-RS"
// matches, "en_US" and "en-a" do not. The first part accepts lower case only, so the case has to
// be corrected before matching.
const QRegularExpression &_languageTagPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^[a-z]{2,3}(-[A-Za-z0-9]{2,8}){0,3}$"));
    return pattern;
}

QString primarySubtag(const QString &tag)
{
    return tag.section(u'-', 0, 0);
}

} // namespace

// The reference points into this object, so it must not be kept longer than the option itself.
const QString &LanguageOption::name(const QString &interfaceLanguage) const
{
    return interfaceLanguage == QLatin1String("ru") ? russianName : englishName;
}

// Codes must stay unique when lower-cased, because a repeat would replace the earlier entry in the
// _byCode map. They are also written in normalised form, since callers show and compare them as
// tags.
const QList<LanguageOption> &languageCatalogue()
{
    static const QList<LanguageOption> catalogue{
        {"en", "English", "Английский", "en-US"},
        {"ru", "Russian", "Русский", "ru-RU"},
        {"es", "Spanish", "Испанский", "es-ES"},
        {"fr", "French", "Французский", "fr-FR"},
        {"de", "German", "Немецкий", "de-DE"},
        {"it", "Italian", "Итальянский", "it-IT"},
        {"pt", "Portuguese", "Португальский", "pt-PT"},
        {"pt-BR", "Portuguese (Brazil)", "Португальский (Бразилия)", "pt-BR"},
        {"zh", "Chinese", "Китайский", "zh-CN"},
        {"zh-Hans", "Chinese (Simplified)", "Китайский (упрощённый)", "zh-CN"},
        {"zh-Hant", "Chinese (Traditional)", "Китайский (традиционный)", "zh-TW"},
        {"ja", "Japanese", "Японский", "ja-JP"},
        {"ko", "Korean", "Корейский", "ko-KR"},
        {"ar", "Arabic", "Арабский", "ar-SA"},
        {"tr", "Turkish", "Турецкий", "tr-TR"},
        {"pl", "Polish", "Польский", "pl-PL"},
        {"uk", "Ukrainian", "Украинский", "uk-UA"},
        {"nl", "Dutch", "Нидерландский", "nl-NL"},
        {"sv", "Swedish", "Шведский", "sv-SE"},
        {"nb", "Norwegian (Bokmål)", "Норвежский (букмол)", "nb-NO"},
        {"da", "Danish", "Датский", "da-DK"},
        {"fi", "Finnish", "Финский", "fi-FI"},
        {"cs", "Czech", "Чешский", "cs-CZ"},
        {"sk", "Slovak", "Словацкий", "sk-SK"},
        {"el", "Greek", "Греческий", "el-GR"},
        {"he", "Hebrew", "Иврит", "he-IL"},
        {"hi", "Hindi", "Хинди", "hi-IN"},
        {"id", "Indonesian", "Индонезийский", "id-ID"},
        {"vi", "Vietnamese", "Вьетнамский", "vi-VN"},
        {"th", "Thai", "Тайский", "th-TH"},
        {"ro", "Romanian", "Румынский", "ro-RO"},
        {"hu", "Hungarian", "Венгерский", "hu-HU"},
        {"bg", "Bulgarian", "Болгарский", "bg-BG"},
        {"sr", "Serbian", "Сербский", "sr-RS"},
        {"hr", "Croatian", "Хорватский", "hr-HR"},
        {"ca", "Catalan", "Каталанский", "ca-ES"},
        {"fa", "Persian", "Персидский", "fa-IR"},
        {"lt", "Lithuanian", "Литовский", "lt-LT"},
        {"lv", "Latvian", "Латышский", "lv-LV"},
        {"et", "Estonian", "Эстонский", "et-EE"},
        {"ka", "Georgian", "Грузинский", "ka-GE"},
        {"hy", "Armenian", "Армянский", "hy-AM"},
        {"kk", "Kazakh", "Казахский", "kk-KZ"},
        {"be", "Belarusian", "Белорусский", "be-BY"},
        {"az", "Azerbaijani", "Азербайджанский", "az-AZ"},
        {"uz", "Uzbek", "Узбекский", "uz-UZ"},
        {"la", "Latin", "Латинский", "la"},
    };
    return catalogue;
}

std::optional<QString> normalizeLanguageTag(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return QString();
    // The pattern accepts at most 30 characters (3 + 3 × 9), so this check merely turns long text
    // away before it is split and rebuilt.
    if (trimmed.toUtf8().size() > 35)
        return std::nullopt;
    // The text is not empty here, so the split gives at least one element and subtags[0] exists.
    QStringList subtags = trimmed.split(u'-');
    subtags[0] = subtags[0].toLower();
    // Length decides the case: two characters become upper case, four become title case, the rest
    // lower case. "ZH-hANT-tw" thus becomes "zh-Hant-TW". An empty subtag, as in "en--US", stays
    // empty and is rejected by the pattern below.
    for (qsizetype i = 1; i < subtags.size(); ++i) {
        QString &subtag = subtags[i];
        if (subtag.size() == 2)
            subtag = subtag.toUpper();
        else if (subtag.size() == 4)
            subtag = subtag.left(1).toUpper() + subtag.mid(1).toLower();
        else
            subtag = subtag.toLower();
    }
    const QString tag = subtags.join(u'-');
    if (!_languageTagPattern().match(tag).hasMatch())
        return std::nullopt;
    return tag;
}

bool isValidLanguageTag(const QString &text)
{
    return normalizeLanguageTag(text).has_value();
}

std::optional<LanguageOption> languageOptionFor(const QString &tag)
{
    const auto normalized = normalizeLanguageTag(tag);
    if (!normalized || normalized->isEmpty())
        return std::nullopt;
    const auto &byCode = _byCode();
    // The full tag is tried before its primary subtag, otherwise "pt-BR" would get the plain "pt"
    // entry. "es-MX" has no entry of its own and ends up with "es".
    if (auto it = byCode.constFind(normalized->toLower()); it != byCode.constEnd())
        return *it;
    if (auto it = byCode.constFind(primarySubtag(*normalized).toLower()); it != byCode.constEnd())
        return *it;
    return std::nullopt;
}

QString languageLabel(const QString &tag, const QString &interfaceLanguage)
{
    const auto normalized = normalizeLanguageTag(tag);
    // Invalid text is shown as typed, apart from outer white space, so the user still sees what is
    // stored.
    if (!normalized)
        return tag.trimmed();
    if (normalized->isEmpty())
        return QString();
    const auto option = languageOptionFor(*normalized);
    if (!option)
        return *normalized;
    // The option may have been found through the primary subtag. Equal codes mean an exact entry,
    // whose name is enough; otherwise the tag is added, so that "es-MX" and "es-AR" do not both
    // read "Spanish".
    if (option->code.toLower() == normalized->toLower())
        return option->name(interfaceLanguage);
    return option->name(interfaceLanguage) + QStringLiteral(" (") + *normalized + u')';
}

QList<LanguageOption> searchLanguages(const QString &query)
{
    const QString needle = query.trimmed().toLower();
    if (needle.isEmpty())
        return languageCatalogue();
    QList<LanguageOption> matches;
    // Both names are searched whatever the interface language, so a Russian query works in an
    // English interface too.
    for (const LanguageOption &option : languageCatalogue()) {
        if (option.code.toLower().contains(needle) || option.englishName.toLower().contains(needle) ||
            option.russianName.toLower().contains(needle))
            matches.append(option);
    }
    return matches;
}

std::optional<QString> speechTagFor(const QString &preferred, const QString &fallback)
{
    for (const QString &candidate : {preferred, fallback}) {
        const auto normalized = normalizeLanguageTag(candidate);
        if (!normalized || normalized->isEmpty())
            continue;
        // There is no fallback to the primary subtag here: "en" gives "en-US", but "es-MX" is
        // returned as it is instead of turning into "es-ES". A valid preferred tag wins even when
        // the catalogue lacks it; the fallback is reached only if the preferred one is blank or
        // invalid.
        if (auto it = _byCode().constFind(normalized->toLower()); it != _byCode().constEnd())
            return it->speechTag;
        return *normalized;
    }
    return std::nullopt;
}

} // namespace mnemara
