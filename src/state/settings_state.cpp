#include "state/settings_state.h"

#include "api/api_client.h"
#include "l10n/app_localizations.h"
#include "platform/detached.h"
#include "platform/preferences.h"

namespace mnemara {

namespace {

const QString localeKey = QStringLiteral("locale");
const QString algorithmKey = QStringLiteral("sr_algorithm");
const QString weightsKey = QStringLiteral("fsrs_w");

bool isLocaleCode(const QString &code)
{
    return code == QLatin1String("en") || code == QLatin1String("ru");
}

bool isAlgorithm(const QString &name)
{
    return name == QLatin1String("sm2") || name == QLatin1String("fsrs");
}

// Equal length and every element numerically equal; a NaN is never equal.
bool sameWeights(const std::optional<std::vector<double>> &a, const std::vector<double> &b)
{
    return a && *a == b;
}

} // namespace

SettingsState::SettingsState(std::shared_ptr<ApiClient> api, std::shared_ptr<Preferences> preferences,
                             QObject *parent)
    : QObject(parent), api_(std::move(api)), preferences_(std::move(preferences))
{
    if (const auto stored = preferences_->string(localeKey); stored && isLocaleCode(*stored))
        localeCode_ = *stored;
    if (const auto stored = preferences_->string(algorithmKey); stored && isAlgorithm(*stored))
        algorithm_ = *stored;
    if (const auto stored = preferences_->string(weightsKey)) {
        if (const auto json = parseJson(*stored))
            weights_ = parseFsrsWeights(*json);
    }
}

QString SettingsState::effectiveLocaleCode(const QString &resolvedLocaleName) const
{
    if (localeCode_)
        return *localeCode_;
    return AppLocalizations::canonicalLanguage(resolvedLocaleName) == QLatin1String("ru") ? QStringLiteral("ru")
                                                                                          : QStringLiteral("en");
}

QCoro::Task<> SettingsState::setLocale(QString code)
{
    if (!isLocaleCode(code) || localeCode_ == code)
        co_return;
    localeCode_ = code;
    Q_EMIT changed();
    auto saved = save(localeKey, code, "lang");
    co_await saved;
}

QCoro::Task<> SettingsState::setAlgorithm(QString name)
{
    if (!isAlgorithm(name) || algorithm_ == name)
        co_return;
    algorithm_ = name;
    Q_EMIT changed();
    auto saved = save(algorithmKey, name, "sr_algorithm");
    co_await saved;
}

QCoro::Task<> SettingsState::save(QString key, QString value, const char *serverField)
{
    const auto alive = lifetime_.watch();
    auto stored = preferences_->setValue(key, value);
    co_await stored;
    alive.check();
    try {
        auto sent = api_->patchMe(Json{{serverField, toStd(value)}});
        co_await sent;
    } catch (const std::exception &) {
        // Offline, signed out or refused: the local value stays and nothing is retried.
    }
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
    const auto alive = lifetime_.watch();
    bool any = false;
    if (const auto lang = textMember(user, "lang"); lang && isLocaleCode(*lang) && localeCode_ != *lang) {
        localeCode_ = *lang;
        auto stored = preferences_->setValue(localeKey, *lang);
        co_await stored;
        alive.check();
        any = true;
    }
    if (const auto name = textMember(user, "sr_algorithm"); name && isAlgorithm(*name) && algorithm_ != *name) {
        algorithm_ = *name;
        auto stored = preferences_->setValue(algorithmKey, *name);
        co_await stored;
        alive.check();
        any = true;
    }
    if (const auto it = user.find("fsrs_w"); it != user.end()) {
        if (const auto weights = parseFsrsWeights(*it); weights && !sameWeights(weights_, *weights)) {
            weights_ = weights;
            Json array = Json::array();
            for (double w : *weights)
                array.push_back(w);
            auto stored = preferences_->setValue(weightsKey, toQString(array.dump()));
            co_await stored;
            alive.check();
            any = true;
        }
    }
    if (any)
        Q_EMIT changed();
}

} // namespace mnemara
