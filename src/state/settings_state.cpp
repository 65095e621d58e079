/*
 * Keeps the language, algorithm and FSRS weights in one PreferenceSet and adds the change signal
 * around it. The setters share one path, which changes the value, tells the listeners and then
 * saves; values from the server come in through applyUser and are announced once they are applied.
 * The choose methods start the same setters for QML without waiting for them.
 */
#include "state/settings_state.h"

#include "l10n/app_localizations.h"
#include "platform/detached.h"

#include <QPointer>

namespace mnemara {

namespace {

const QString localeKey = QStringLiteral("locale");
const QString algorithmKey = QStringLiteral("sr_algorithm");
const QString weightsKey = QStringLiteral("fsrs_w");

// 19 finite numbers; null for the default weights.
std::optional<Json> validWeights(const Json &value)
{
    // Null is a valid value here, so it comes back as a Json null; nullopt is kept for input that
    // does not parse as weights.
    if (value.is_null())
        return Json(nullptr);
    const auto weights = parseFsrsWeights(value);
    if (!weights)
        return std::nullopt;
    // Rebuilt from the parsed numbers, so the result holds nothing but what the parser accepted.
    Json array = Json::array();
    for (double w : *weights)
        array.push_back(w);
    return array;
}

} // namespace

SettingsState::SettingsState(std::shared_ptr<ApiClient> api, std::shared_ptr<Preferences> preferences,
                             QObject *parent)
    : QObject(parent),
      preferences_(std::move(api), std::move(preferences),
                   {
                       {localeKey, "lang", PreferenceSet::Stored::text, nullptr, PreferenceSet::oneOf({"en", "ru"})},
                       {algorithmKey, "sr_algorithm", PreferenceSet::Stored::text, "sm2", PreferenceSet::oneOf({"sm2", "fsrs"})},
                       // Fitted on the server; sent from here only to return to the defaults.
                       {weightsKey, "fsrs_w", PreferenceSet::Stored::jsonText, nullptr, validWeights},
                   })
{
}

QString SettingsState::localeCode() const
{
    return preferences_.text(localeKey);
}

std::optional<QString> SettingsState::locale() const
{
    const QString code = localeCode();
    return code.isEmpty() ? std::nullopt : std::optional(code);
}

QString SettingsState::algorithm() const
{
    return preferences_.text(algorithmKey);
}

std::optional<std::vector<double>> SettingsState::fsrsWeights() const
{
    const Json &weights = preferences_.value(weightsKey);
    return weights.is_null() ? std::nullopt : parseFsrsWeights(weights);
}

QString SettingsState::effectiveLocaleCode(const QString &resolvedLocaleName) const
{
    if (const auto chosen = locale())
        return *chosen;
    // Reached only when no language is chosen. A system in Russian gives "ru"; one in German, for
    // example, gives "en".
    return AppLocalizations::canonicalLanguage(resolvedLocaleName) == QLatin1String("ru") ? QStringLiteral("ru")
                                                                                          : QStringLiteral("en");
}

QCoro::Task<> SettingsState::setLocale(QString code)
{
    auto changed = _change(localeKey, toStd(code));
    co_await changed;
}

QCoro::Task<> SettingsState::setAlgorithm(QString name)
{
    auto changed = _change(algorithmKey, toStd(name));
    co_await changed;
}

QCoro::Task<> SettingsState::clearFsrsWeights()
{
    // Null passes validWeights and makes fsrsWeights() return nullopt, which stands for the
    // default weights.
    auto changed = _change(weightsKey, nullptr);
    co_await changed;
}

QCoro::Task<> SettingsState::_change(QString key, Json value)
{
    // When the set reports no change, nothing is announced or saved.
    if (!preferences_.change(key, value))
        co_return;
    // The new value is already in memory, so listeners that read it back now see it without
    // waiting for the save.
    Q_EMIT changed();
    auto saved = preferences_.save(key);
    co_await saved;
}

void SettingsState::chooseLocale(const QString &code)
{
    runDetached(setLocale(code));
}

void SettingsState::chooseAlgorithm(const QString &name)
{
    runDetached(setAlgorithm(name));
}

QCoro::Task<> SettingsState::applyUser(Json user)
{
    // This object may be destroyed while the task waits; the pointer is tested after the wait, so
    // the signal is not emitted on a dead object.
    QPointer<SettingsState> self(this);
    auto applied = preferences_.applyUser(std::move(user));
    if (co_await applied && self)
        Q_EMIT changed();
}

} // namespace mnemara
