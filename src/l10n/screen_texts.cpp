/*
 * Turns codes, keys and numbers into display strings in the language of the AppLocalizations
 * passed in. Label lookups fall through to a default, so an unknown key still gives text. Number,
 * share and date helpers share the locale picked by languageLocale, and counted texts build on
 * them: doneOfTotalText calls countedText, which calls numberText. The functions keep no language
 * state, so output follows the l10n argument on each call.
 */
#include "l10n/screen_texts.h"

#include <algorithm>
#include <cmath>

#include <QHash>

#include <functional>

namespace mnemara {

QString seedPresetName(const AppLocalizations &l10n, const QString &key)
{
    if (key == QLatin1String("teal"))
        return l10n.seedTeal();
    if (key == QLatin1String("forest"))
        return l10n.seedForest();
    if (key == QLatin1String("amber"))
        return l10n.seedAmber();
    if (key == QLatin1String("crimson"))
        return l10n.seedCrimson();
    if (key == QLatin1String("magenta"))
        return l10n.seedMagenta();
    if (key == QLatin1String("slate"))
        return l10n.seedSlate();
    return l10n.seedBrand();
}

// The unit is picked from the unrounded value, then the number is rounded within that unit. For
// example 0.5 days is 720 minutes, so it skips the minutes branch and gives 12 with the hours
// suffix.
QString formatInterval(const AppLocalizations &l10n, double days)
{
    // NaN, infinity and negative values count as zero, which the minutes branch then shows as 1.
    // This also keeps non-finite values away from llround.
    if (!std::isfinite(days) || days < 0)
        days = 0;
    const double minutes = days * 24 * 60;
    // The clamp keeps the result within 1 to 59: 0.2 minutes shows as 1, and 59.7, which rounds to
    // 60, shows as 59.
    if (minutes < 60)
        return QString::number(std::clamp<long long>(std::llround(minutes), 1, 59)) + l10n.minutesShort();
    if (days < 1)
        return QString::number(std::llround(days * 24)) + l10n.hoursShort();
    // Only fractional values below ten days get a decimal: 2.25 becomes 22.5, rounds to 23 and
    // shows as 2.3, while exactly 3 shows as 3 and 12.4 as 12.
    if (days < 10 && days != std::trunc(days)) {
        // One decimal, halves away from zero (QString::number would round halves to even).
        const double tenths = double(std::llround(days * 10)) / 10;
        return QString::number(tenths, 'f', 1) + l10n.daysShort();
    }
    return QString::number(std::llround(days)) + l10n.daysShort();
}

QString cardTypeLabel(const AppLocalizations &l10n, const QString &type)
{
    if (type == QLatin1String("basic_reversed"))
        return l10n.typeBasicReversed();
    if (type == QLatin1String("sentence"))
        return l10n.typeSentence();
    if (type == QLatin1String("cloze"))
        return l10n.typeCloze();
    return l10n.typeBasic();
}

QString importIssueText(const AppLocalizations &l10n, const QString &code, int cardIndex,
                        const std::optional<QString> &detail)
{
    using Text = std::function<QString(const AppLocalizations &, const QString &)>;
    // Built once, on the first call. The lambdas capture nothing and receive l10n as an argument,
    // so the shared table never ties a text to one language.
    static const QHash<QString, Text> texts{
        {"empty", [](auto &l, auto &) { return l.importErrorEmpty(); }},
        {"malformedJson", [](auto &l, auto &) { return l.importErrorMalformed(); }},
        {"notAnObject", [](auto &l, auto &) { return l.importErrorNotAnObject(); }},
        {"unsupportedVersion", [](auto &l, auto &d) { return l.importErrorVersion(d); }},
        {"deckMissing", [](auto &l, auto &) { return l.importErrorDeckMissing(); }},
        {"deckNameBlank", [](auto &l, auto &) { return l.importErrorDeckName(); }},
        {"deckNameTooLong", [](auto &l, auto &d) { return l.importErrorDeckNameTooLong(d); }},
        {"deckLanguageInvalid", [](auto &l, auto &d) { return l.importErrorDeckLanguage(d); }},
        {"deckTranslationLanguageInvalid", [](auto &l, auto &d) { return l.importErrorDeckTranslationLanguage(d); }},
        {"cardsMissing", [](auto &l, auto &) { return l.importErrorCardsMissing(); }},
        {"cardsEmpty", [](auto &l, auto &) { return l.importErrorCardsEmpty(); }},
        {"cardNotAnObject", [](auto &l, auto &) { return l.importIssueNotAnObject(); }},
        {"unknownType", [](auto &l, auto &d) { return l.importIssueUnknownType(d); }},
        {"fieldsMissing", [](auto &l, auto &) { return l.importIssueFieldsMissing(); }},
        {"missingField", [](auto &l, auto &d) { return l.importIssueMissingField(d); }},
        {"blankField", [](auto &l, auto &d) { return l.importIssueBlankField(d); }},
        {"invalidFieldValue", [](auto &l, auto &d) { return l.importIssueInvalidValue(d); }},
        {"clozeNoDeletion", [](auto &l, auto &) { return l.importIssueCloze(); }},
    };
    const auto it = texts.constFind(code);
    // An unknown code falls back to the general failure text, and an absent detail is passed on as
    // an empty string.
    const QString reason = it == texts.constEnd() ? l10n.actionFailed() : (*it)(l10n, detail.value_or(QString()));
    // Card numbers start at 1; zero or less marks an issue with the document as a whole, whose
    // reason is returned without the card prefix.
    return cardIndex > 0 ? l10n.importCardIssue(cardIndex, reason) : reason;
}

QLocale languageLocale(const AppLocalizations &l10n)
{
    return l10n.languageCode() == QLatin1String("ru") ? QLocale(QLocale::Russian, QLocale::Russia)
                                                     : QLocale(QLocale::English, QLocale::UnitedStates);
}

QString numberText(const AppLocalizations &l10n, qint64 n)
{
    return languageLocale(l10n).toString(n);
}

QString percentText(const AppLocalizations &l10n, double share, int decimals)
{
    const QLocale locale = languageLocale(l10n);
    // The share is a fraction, not a percentage: 0.905 with one decimal gives 90.5. The Russian
    // form joins the sign with a no-break space (U+00A0), so the two stay on one line.
    const QString number = locale.toString(share * 100.0, 'f', decimals);
    // Russian puts a space before the sign.
    return l10n.languageCode() == QLatin1String("ru") ? number + QChar(0x00A0) + locale.percent()
                                                      : number + locale.percent();
}

QString dateText(const AppLocalizations &l10n, QDate day)
{
    return languageLocale(l10n).toString(day, QLocale::LongFormat);
}

QString countedText(const AppLocalizations &l10n, const QString &key, qint64 n)
{
    // The branch is chosen by n; its digits are then written the language's way.
    QString text = l10n.formatPlural(l10n.text(key).replace(QStringLiteral("{count}"), QStringLiteral("{number}")), n);
    // {number} stands in for {count} while the plural is resolved, so the digits come from
    // numberText: 12400 reads 12,400 in English.
    return text.replace(QStringLiteral("{number}"), numberText(l10n, n));
}

QString doneOfTotalText(const AppLocalizations &l10n, const QString &key, qint64 done, qint64 total)
{
    // {done} is filled in last, so it has no influence on the plural branch.
    return countedText(l10n, key, total).replace(QStringLiteral("{done}"), numberText(l10n, done));
}

} // namespace mnemara
