#include "app/mnemara_app.h"

#include "api/api_client.h"
#include "db/app_database.h"
#include "platform/preferences.h"
#include "state/theme_binding.h"
#include "state/theme_state.h"
#include "theme/app_theme.h"
#include "theme/system_accent.h"

#include <QGuiApplication>
#include <QPalette>
#include <QQmlContext>

namespace mnemara {

MnemaraApp::MnemaraApp(std::shared_ptr<ApiClient> api, std::shared_ptr<AppDatabase> database,
                       std::shared_ptr<Preferences> preferences, QObject *parent)
    : QObject(parent), api_(std::move(api)), database_(std::move(database)), preferences_(std::move(preferences)),
      themeState_(std::make_unique<ThemeState>(api_, preferences_, systemAccentReader())),
      theme_(std::make_unique<AppTheme>())
{
    // Qt 6.4 has no light/dark setting of its own: a dark window palette means a dark system.
    themeBinding_ = std::make_unique<ThemeBinding>(*themeState_, *theme_, [] {
        return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
    });
    engine_.rootContext()->setContextProperty(QStringLiteral("Theme"), theme_.get());
    engine_.rootContext()->setContextProperty(QStringLiteral("ThemeSettings"), themeState_.get());
}

MnemaraApp::~MnemaraApp() = default;

bool MnemaraApp::start()
{
    engine_.load(QUrl(QStringLiteral("qrc:/Mnemara/Ui/Main.qml")));
    return !engine_.rootObjects().isEmpty();
}

} // namespace mnemara
