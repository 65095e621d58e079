/*
 * Keeps the current catalogue with a map of all its texts and tells listeners when the locale
 * changes. Both are updated before the signal goes out, so a handler already reads the new
 * language.
 */
#include "l10n/localization_state.h"

namespace mnemara {

namespace {

QVariantMap allTexts(const AppLocalizations &catalogue)
{
    QVariantMap texts;
    for (const QString &key : AppLocalizations::keys())
        texts.insert(key, catalogue.text(key));
    return texts;
}

} // namespace

LocalizationState::LocalizationState(const QString &localeName, QObject *parent)
    : QObject(parent), catalogue_(localeName), texts_(allTexts(catalogue_))
{
}

void LocalizationState::setLocaleName(const QString &localeName)
{
    if (localeName == catalogue_.localeName())
        return;
    const bool sameLanguage = AppLocalizations(localeName).languageCode() == catalogue_.languageCode();
    catalogue_ = AppLocalizations(localeName);
    // Going from "en_US" to "en_GB" keeps the map, yet still emits because the locale name
    // differs.
    if (!sameLanguage)
        texts_ = allTexts(catalogue_);
    Q_EMIT changed();
}

bool followLanguage(QPointer<LocalizationState> &current, LocalizationState *next, QObject *receiver,
                    std::function<void()> onChange)
{
    if (next == current)
        return false;
    // Must run before current is overwritten; the null arguments drop every connection from the
    // old object to receiver, not just the one made here.
    if (current)
        QObject::disconnect(current, nullptr, receiver, nullptr);
    current = next;
    if (next)
        QObject::connect(next, &LocalizationState::changed, receiver, std::move(onChange));
    return true;
}

} // namespace mnemara
