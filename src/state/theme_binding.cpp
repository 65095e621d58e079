#include "state/theme_binding.h"

#include "state/theme_state.h"
#include "theme/app_theme.h"

namespace mnemara {

ThemeBinding::ThemeBinding(ThemeState &state, AppTheme &theme, std::function<bool()> systemIsDark, QObject *parent)
    : QObject(parent), state_(state), theme_(theme), systemIsDark_(std::move(systemIsDark))
{
    connect(&state_, &ThemeState::changed, this, &ThemeBinding::refresh);
    refresh();
}

bool ThemeBinding::isDark(const QString &mode, bool systemDark)
{
    if (mode == QLatin1String("dark"))
        return true;
    if (mode == QLatin1String("light"))
        return false;
    return systemDark;
}

void ThemeBinding::refresh()
{
    const bool dark = isDark(state_.mode(), systemIsDark_ && systemIsDark_());
    const QColor seed = state_.effectiveSeed();
    const auto inputs = std::tuple(dark, seed.rgba(), state_.contrastLevel());
    // Sound and other switches notify too; they leave the theme as it is.
    if (built_ == inputs)
        return;
    built_ = inputs;
    theme_.apply(buildAppTheme(dark, seed, state_.contrastLevel()));
}

} // namespace mnemara
