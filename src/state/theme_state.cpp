/*
 * Keeps the appearance settings in one PreferenceSet and derives from them the seed colour and
 * contrast level. The setters are coroutines that change the value in memory, emit changed() and
 * then await the saving; the choose methods start them detached, for callers that cannot await.
 * The system accent is read asynchronously and kept apart from the settings. Coroutines that touch
 * members after a suspension take a watch on lifetime_ beforehand and check it once they resume.
 */
#include "state/theme_state.h"

#include "platform/detached.h"
#include "theme/seed_presets.h"
#include "theme/system_accent.h"

namespace mnemara {

namespace {

const QString modeKey = QStringLiteral("theme_mode");
const QString seedKey = QStringLiteral("seed_color");
const QString dynamicKey = QStringLiteral("dynamic_color");
const QString contrastKey = QStringLiteral("contrast");
const QString soundKey = QStringLiteral("sound_enabled");

// A seed colour text: an empty text is the default preset; anything else must be a colour.
std::optional<Json> validSeed(const Json &value)
{
    if (!value.is_string())
        return std::nullopt;
    // The text validateHex returns is what gets stored, not the one passed in; when it returns
    // none, the value is refused.
    const auto hex = SeedPreset::validateHex(toQString(value.get<std::string>()));
    return hex ? std::optional(Json(toStd(*hex))) : std::nullopt;
}

} // namespace

ThemeState::ThemeState(std::shared_ptr<ApiClient> api, std::shared_ptr<Preferences> preferences,
                       std::shared_ptr<AccentReader> accentReader, QObject *parent)
    : QObject(parent),
      preferences_(std::move(api), std::move(preferences),
                   {
                       {modeKey, "theme", PreferenceSet::Stored::text, "system",
                        PreferenceSet::oneOf({"system", "light", "dark"})},
                       {seedKey, "seed_color", PreferenceSet::Stored::text, "", validSeed},
                       {dynamicKey, "dynamic_color", PreferenceSet::Stored::boolean, false, PreferenceSet::trueOrFalse},
                       {contrastKey, "contrast", PreferenceSet::Stored::text, "standard",
                        PreferenceSet::oneOf({"standard", "medium", "high"})},
                       // The review click is this device's own.
                       {soundKey, std::nullopt, PreferenceSet::Stored::boolean, true, PreferenceSet::trueOrFalse},
                   }),
      accentReader_(std::move(accentReader))
{
    // Runs in the body because QCoro tasks start at once and this one uses members that must
    // already be initialised. Until the read ends, effectiveSeed() gives the stored seed even with
    // dynamic colour on.
    runDetached(refreshSystemAccent());
}

QString ThemeState::mode() const
{
    return preferences_.text(modeKey);
}

QString ThemeState::seedHex() const
{
    return preferences_.text(seedKey);
}

bool ThemeState::dynamicColor() const
{
    return preferences_.boolean(dynamicKey);
}

QString ThemeState::contrast() const
{
    return preferences_.text(contrastKey);
}

bool ThemeState::soundEnabled() const
{
    return preferences_.boolean(soundKey);
}

double ThemeState::contrastLevel() const
{
    const QString level = contrast();
    if (level == QLatin1String("high"))
        return 1.0;
    if (level == QLatin1String("medium"))
        return 0.5;
    // "standard" and any other text end here.
    return 0.0;
}

QColor ThemeState::seed() const
{
    return SeedPreset::colorFromHex(seedHex());
}

QColor ThemeState::effectiveSeed() const
{
    return dynamicColor() && systemAccent_ ? *systemAccent_ : seed();
}

QCoro::Task<> ThemeState::refreshSystemAccent()
{
    const auto alive = lifetime_.watch();
    std::optional<QColor> accent;
    try {
        auto reading = accentReader_->read();
        accent = co_await reading;
    } catch (...) {
        // A failed read counts as no accent. accentLoaded_ is still set below, so setDynamicColor
        // does not try again.
        accent.reset();
    }
    // Has to precede the member writes: the object may have been destroyed while the read was
    // suspended.
    alive.check();
    accentLoaded_ = true;
    systemAccent_ = accent;
    Q_EMIT changed();
}

QCoro::Task<> ThemeState::_change(QString key, Json value)
{
    // When change() reports false, nothing is emitted and nothing is saved.
    if (!preferences_.change(key, value))
        co_return;
    Q_EMIT changed();
    auto saved = preferences_.save(key);
    co_await saved;
}

QCoro::Task<> ThemeState::setMode(QString mode)
{
    auto changed = _change(modeKey, toStd(mode));
    co_await changed;
}

QCoro::Task<> ThemeState::setSeedHex(QString hex)
{
    auto changed = _change(seedKey, toStd(hex));
    co_await changed;
}

QCoro::Task<> ThemeState::setDynamicColor(bool on)
{
    // Does not go through _change, because the accent read has to fit between the two halves of
    // saving: store() and send().
    if (!preferences_.change(dynamicKey, on))
        co_return;
    Q_EMIT changed();
    const auto alive = lifetime_.watch();
    auto stored = preferences_.store(dynamicKey);
    co_await stored;
    alive.check();
    // Reads only when switching on and while no read has finished. If the constructor's read is
    // still under way, a second one starts.
    if (on && !accentLoaded_) {
        auto reading = refreshSystemAccent();
        co_await reading;
        alive.check();
    }
    auto sent = preferences_.send(dynamicKey);
    co_await sent;
}

QCoro::Task<> ThemeState::setContrast(QString contrast)
{
    auto changed = _change(contrastKey, toStd(contrast));
    co_await changed;
}

QCoro::Task<> ThemeState::setSoundEnabled(bool on)
{
    auto changed = _change(soundKey, on);
    co_await changed;
}

QCoro::Task<> ThemeState::applyUser(Json user)
{
    const auto alive = lifetime_.watch();
    auto applied = preferences_.applyUser(std::move(user));
    // However many settings the record touches, the listeners get one signal.
    const bool any = co_await applied;
    alive.check();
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
    // The task runs up to its first suspension inside this call, so dynamicColor() is already
    // false in memory when the seed changes. The two saves do not wait for each other.
    if (dynamicColor())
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
