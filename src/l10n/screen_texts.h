#pragma once

#include "l10n/app_localizations.h"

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

} // namespace mnemara
