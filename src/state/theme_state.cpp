#include "state/theme_state.h"

#include "api/api_client.h"
#include "platform/detached.h"
#include "platform/preferences.h"
#include "theme/seed_presets.h"
#include "theme/system_accent.h"

namespace mnemara {

namespace {

const QString modeKey = QStringLiteral("theme_mode");
const QString seedKey = QStringLiteral("seed_color");
const QString dynamicKey = QStringLiteral("dynamic_color");
const QString contrastKey = QStringLiteral("contrast");
const QString soundKey = QStringLiteral("sound_enabled");

bool isMode(const QString &mode)
{
    return mode == QLatin1String("system") || mode == QLatin1String("light") || mode == QLatin1String("dark");
}

bool isContrast(const QString &contrast)
{
    return contrast == QLatin1String("standard") || contrast == QLatin1String("medium") ||
           contrast == QLatin1String("high");
}

} // namespace

ThemeState::ThemeState(std::shared_ptr<ApiClient> api, std::shared_ptr<Preferences> preferences,
                       std::shared_ptr<AccentReader> accentReader, QObject *parent)
    : QObject(parent), api_(std::move(api)), preferences_(std::move(preferences)),
      accentReader_(std::move(accentReader))
{
    if (const auto stored = preferences_->string(modeKey); stored && isMode(*stored))
        mode_ = *stored;
    seedHex_ = SeedPreset::normalizeHex(preferences_->string(seedKey));
    dynamicColor_ = preferences_->boolean(dynamicKey).value_or(false);
    if (const auto stored = preferences_->string(contrastKey); stored && isContrast(*stored))
        contrast_ = *stored;
    soundEnabled_ = preferences_->boolean(soundKey).value_or(true);
    runDetached(refreshSystemAccent());
}

double ThemeState::contrastLevel() const
{
    if (contrast_ == QLatin1String("high"))
        return 1.0;
    if (contrast_ == QLatin1String("medium"))
        return 0.5;
    return 0.0;
}

QColor ThemeState::seed() const
{
    return SeedPreset::colorFromHex(seedHex_);
}

QColor ThemeState::effectiveSeed() const
{
    return dynamicColor_ && systemAccent_ ? *systemAccent_ : seed();
}

QCoro::Task<> ThemeState::refreshSystemAccent()
{
    const auto alive = lifetime_.watch();
    std::optional<QColor> accent;
    try {
        auto reading = accentReader_->read();
        accent = co_await reading;
    } catch (...) {
        accent.reset();
    }
    alive.check();
    accentLoaded_ = true;
    systemAccent_ = accent;
    Q_EMIT changed();
}

QCoro::Task<> ThemeState::save(QString key, QVariant value, std::optional<Json> serverUpdate)
{
    const auto alive = lifetime_.watch();
    auto stored = preferences_->setValue(key, value);
    co_await stored;
    alive.check();
    if (serverUpdate) {
        auto sent = send(std::move(*serverUpdate));
        co_await sent;
    }
}

QCoro::Task<> ThemeState::send(Json update)
{
    try {
        auto sent = api_->patchMe(std::move(update));
        co_await sent;
    } catch (const std::exception &) {
        // The local value stays; nothing is retried.
    }
}

QCoro::Task<> ThemeState::setMode(QString mode)
{
    if (!isMode(mode) || mode == mode_)
        co_return;
    mode_ = mode;
    Q_EMIT changed();
    auto saved = save(modeKey, mode, Json{{"theme", toStd(mode)}});
    co_await saved;
}

QCoro::Task<> ThemeState::setSeedHex(QString hex)
{
    const auto valid = SeedPreset::validateHex(hex);
    if (!valid || *valid == seedHex_)
        co_return;
    seedHex_ = *valid;
    Q_EMIT changed();
    auto saved = save(seedKey, *valid, Json{{"seed_color", toStd(*valid)}});
    co_await saved;
}

QCoro::Task<> ThemeState::setDynamicColor(bool on)
{
    if (on == dynamicColor_)
        co_return;
    dynamicColor_ = on;
    Q_EMIT changed();
    const auto alive = lifetime_.watch();
    auto stored = preferences_->setValue(dynamicKey, on);
    co_await stored;
    alive.check();
    if (on && !accentLoaded_) {
        auto reading = refreshSystemAccent();
        co_await reading;
        alive.check();
    }
    auto sent = send(Json{{"dynamic_color", on}});
    co_await sent;
}

QCoro::Task<> ThemeState::setContrast(QString contrast)
{
    if (!isContrast(contrast) || contrast == contrast_)
        co_return;
    contrast_ = contrast;
    Q_EMIT changed();
    auto saved = save(contrastKey, contrast, Json{{"contrast", toStd(contrast)}});
    co_await saved;
}

QCoro::Task<> ThemeState::setSoundEnabled(bool on)
{
    if (on == soundEnabled_)
        co_return;
    soundEnabled_ = on;
    Q_EMIT changed();
    auto saved = save(soundKey, on, std::nullopt);
    co_await saved;
}

QCoro::Task<> ThemeState::applyUser(Json user)
{
    const auto alive = lifetime_.watch();
    bool any = false;
    if (const auto mode = textMember(user, "theme"); mode && isMode(*mode) && *mode != mode_) {
        mode_ = *mode;
        auto stored = preferences_->setValue(modeKey, *mode);
        co_await stored;
        alive.check();
        any = true;
    }
    if (user.contains("seed_color")) {
        // A null or non-text value is ignored; an empty text resets to the default preset.
        const auto hex = SeedPreset::validateHex(textMember(user, "seed_color"));
        if (hex && *hex != seedHex_) {
            seedHex_ = *hex;
            auto stored = preferences_->setValue(seedKey, *hex);
            co_await stored;
            alive.check();
            any = true;
        }
    }
    if (const auto it = user.find("dynamic_color"); it != user.end() && it->is_boolean()) {
        const bool on = it->get<bool>();
        if (on != dynamicColor_) {
            dynamicColor_ = on;
            auto stored = preferences_->setValue(dynamicKey, on);
            co_await stored;
            alive.check();
            any = true;
        }
    }
    if (const auto contrast = textMember(user, "contrast"); contrast && isContrast(*contrast) && *contrast != contrast_) {
        contrast_ = *contrast;
        auto stored = preferences_->setValue(contrastKey, *contrast);
        co_await stored;
        alive.check();
        any = true;
    }
    if (any)
        Q_EMIT changed();
}

void ThemeState::chooseMode(const QString &mode)
{
    runDetached(setMode(mode));
}

void ThemeState::chooseSeedHex(const QString &hex)
{
    runDetached(setSeedHex(hex));
}

void ThemeState::chooseDynamicColor(bool on)
{
    runDetached(setDynamicColor(on));
}

void ThemeState::choosePreset(const QString &hex)
{
    if (dynamicColor_)
        runDetached(setDynamicColor(false));
    runDetached(setSeedHex(hex));
}

void ThemeState::chooseContrast(const QString &contrast)
{
    runDetached(setContrast(contrast));
}

void ThemeState::chooseSoundEnabled(bool on)
{
    runDetached(setSoundEnabled(on));
}

} // namespace mnemara
