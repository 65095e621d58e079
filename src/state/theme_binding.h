#pragma once

#include <QColor>
#include <QObject>

#include <functional>
#include <optional>
#include <tuple>

namespace mnemara {

class AppTheme;
class ThemeState;

// Keeps the theme the screens bind to in step with the appearance settings: builds it at
// once, and again whenever a setting that shows (mode, seed, accent, contrast) changes or
// the application palette changes (the system switched between light and dark).
class ThemeBinding : public QObject {
    Q_OBJECT

public:
    // `systemIsDark` tells whether the operating system uses a dark appearance.
    ThemeBinding(ThemeState &state, AppTheme &theme, std::function<bool()> systemIsDark, QObject *parent = nullptr);

    static bool isDark(const QString &mode, bool systemDark);

    // Rebuilds when the inputs differ from the last build; also for a changed system setting.
    void refresh();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ThemeState &state_;
    AppTheme &theme_;
    std::function<bool()> systemIsDark_;
    std::optional<std::tuple<bool, QRgb, double>> built_;
};

} // namespace mnemara
