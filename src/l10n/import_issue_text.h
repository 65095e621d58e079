#pragma once

#include "l10n/app_localizations.h"

#include <optional>

namespace mnemara {

// The text shown for an import issue; card issues are wrapped in "Card {index}: …".
QString importIssueText(const AppLocalizations &l10n, const QString &code, int cardIndex,
                        const std::optional<QString> &detail);

} // namespace mnemara
