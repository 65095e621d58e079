/*
 * Keeps the application theme in step with the user's theme settings and the system's light or
 * dark appearance. Both sources lead to one refresh, which rebuilds the theme only when its inputs
 * differ from the last ones.
 */
#include "state/theme_binding.h"

#include "state/theme_state.h"
#include "theme/app_theme.h"

#include <QCoreApplication>
#include <QEvent>

namespace mnemara {

ThemeBinding::ThemeBinding(ThemeState &state, AppTheme &theme, std::function<bool()> systemIsDark, QObject *parent)
    : QObject(parent), state_(state), theme_(theme), systemIsDark_(std::move(systemIsDark))
{
    connect(&state_, &ThemeState::changed, this, &ThemeBinding::refresh);
    // The platform announces a new light/dark appearance as a new application palette.
    if (QCoreApplication *application = QCoreApplication::instance())
        application->installEventFilter(this);
    refresh();
}

bool ThemeBinding::eventFilter(QObject *watched, QEvent *event)
{
    // A filter on the application object also sees events meant for other objects, hence the test
    // of the receiver.
    if (watched == QCoreApplication::instance() &&
        (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::ThemeChange))
        refresh();
    return QObject::eventFilter(watched, event);
}

bool ThemeBinding::isDark(const QString &mode, bool systemDark)
{
    if (mode == QLatin1String("dark"))
        return true;
    if (mode == QLatin1String("light"))
        return false;
    // Any other mode, an empty one included, follows the system.
    return systemDark;
}

void ThemeBinding::refresh()
{
    // Without a system query the system counts as light.
    const bool dark = isDark(state_.mode(), systemIsDark_ && systemIsDark_());
    const QColor seed = state_.effectiveSeed();
    const auto inputs = std::tuple(dark, seed.rgba(), state_.contrastLevel());
    // Sound and other switches notify too; they leave the theme as it is.
    if (built_ == inputs)
        return;
    // Stored before applying, so a refresh set off by apply with the same inputs stops at the
    // check above.
    built_ = inputs;
    theme_.apply(buildAppTheme(dark, seed, state_.contrastLevel()));
}

} // namespace mnemara
