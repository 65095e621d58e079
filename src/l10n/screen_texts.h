#pragma once

#include "l10n/app_localizations.h"

#include <optional>

namespace mnemara {

// The label of a card type; unknown codes read as "basic".
QString cardTypeLabel(const AppLocalizations &l10n, const QString &type);

// The text shown for an import issue; card issues are wrapped in "Card {index}: …".
QString importIssueText(const AppLocalizations &l10n, const QString &code, int cardIndex,
                        const std::optional<QString> &detail);

} // namespace mnemara
