#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace mnemara {

// A language the app knows by name, with the tag handed to the speech engine.
struct LanguageOption {
    QString code;  // normalised, e.g. "pt-BR"
    QString englishName;
    QString russianName;
    QString speechTag;

    // The Russian name for the interface language "ru", the English one otherwise.
    const QString &name(const QString &interfaceLanguage) const;
    bool operator==(const LanguageOption &) const = default;
};

// The 47 known languages, in suggestion order.
const QList<LanguageOption> &languageCatalogue();

// BCP 47-style tags: "es", "pt-BR", "zh-Hant", "sr-Latn-RS". A blank text normalises to
// the empty text ("no language"); an invalid one gives none.
std::optional<QString> normalizeLanguageTag(const QString &text);
bool isValidLanguageTag(const QString &text);

// The catalogue entry of the tag, or of its primary subtag.
std::optional<LanguageOption> languageOptionFor(const QString &tag);

// "Spanish", "Spanish (es-MX)", or the tag itself when unknown or invalid.
QString languageLabel(const QString &tag, const QString &interfaceLanguage);

// Entries whose code or either name contains the query, in catalogue order.
QList<LanguageOption> searchLanguages(const QString &query);

// The speech engine's tag for the first valid, non-empty candidate.
std::optional<QString> speechTagFor(const QString &preferred, const QString &fallback);

} // namespace mnemara
