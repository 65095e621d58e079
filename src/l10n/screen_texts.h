#pragma once

#include "l10n/app_localizations.h"

#include <QDate>
#include <QLocale>

#include <optional>

namespace mnemara {

// The label of a card type; unknown codes read as "basic".
QString cardTypeLabel(const AppLocalizations &l10n, const QString &type);

// The display name of a seed colour preset (theme/seed_presets.h) by its key; unknown keys
// read as the default preset's.
QString seedPresetName(const AppLocalizations &l10n, const QString &key);

// An interval on a rating button: "10m", "2h", "2.4d", "38d" (the catalogue's suffixes
// written straight after the number; halves rounded away from zero).
QString formatInterval(const AppLocalizations &l10n, double days);

// The text shown for an import issue; card issues are wrapped in "Card {index}: …".
QString importIssueText(const AppLocalizations &l10n, const QString &code, int cardIndex,
                        const std::optional<QString> &detail);

// Numbers, shares and dates as the catalogue's language writes them ("4,312" and "4 312";
// "90.5%" and "90,5 %"; "Thursday, 17 December 2026").
QLocale languageLocale(const AppLocalizations &l10n);
QString numberText(const AppLocalizations &l10n, qint64 n);
QString percentText(const AppLocalizations &l10n, double share, int decimals = 1);
QString dateText(const AppLocalizations &l10n, QDate day);
// The plural branch of the key's text for n, with n written as a number of the language.
QString countedText(const AppLocalizations &l10n, const QString &key, qint64 n);
// "Syncing 12,400 of 50,000 cards": the key's plural branch for `total`, with {done} and the
// total written as numbers of the language.
QString doneOfTotalText(const AppLocalizations &l10n, const QString &key, qint64 done, qint64 total);

} // namespace mnemara
