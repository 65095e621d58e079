/*
 * Turns a deck's raw text fields into trimmed, normalised values, or throws for the first rule
 * they break, in the order name, language, translation language.
 */
#include "domain/deck_rules.h"

#include "domain/languages.h"

namespace mnemara {

DeckValues validateDeckValues(const QString &name, const QString &description, const QString &color,
                              const QString &language, const QString &translationLanguage)
{
    DeckValues values{name.trimmed(), description.trimmed(), color.trimmed(), {}, {}};
    if (values.name.isEmpty())
        throw DeckValidationException(QStringLiteral("name"));
    // Counted after trimming and in code points: an emoji that QString holds as two UTF-16 units
    // counts once.
    if (values.name.toUcs4().size() > maxDeckNameLength)
        throw DeckValidationException(QStringLiteral("nameTooLong"));
    const auto normalizedLanguage = normalizeLanguageTag(language);
    if (!normalizedLanguage)
        throw DeckValidationException(QStringLiteral("language"));
    const auto normalizedTranslation = normalizeLanguageTag(translationLanguage);
    if (!normalizedTranslation)
        throw DeckValidationException(QStringLiteral("translationLanguage"));
    values.language = *normalizedLanguage;
    values.translationLanguage = *normalizedTranslation;
    return values;
}

} // namespace mnemara
