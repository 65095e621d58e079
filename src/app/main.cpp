#include "api/api_client.h"
#include "app/mnemara_app.h"
#include "app/qml_plugins.h"
#include "app/screen_check.h"
#include "config/app_config.h"
#include "db/app_database.h"
#include "db/connection/connection_io.h"
#include "platform/clock.h"
#include "platform/platform_services.h"

#include <QGuiApplication>
#include <QQuickStyle>

int main(int argc, char *argv[])
{
    using namespace mnemara;

    // The toolkit comes first, so that platform services can be used before the first frame.
    QGuiApplication application(argc, argv);
    QGuiApplication::setOrganizationName(QStringLiteral("Mnemara"));
    QGuiApplication::setApplicationName(QStringLiteral("Mnemara"));
    QQuickStyle::setStyle(QStringLiteral("Material"));
    // An installation's check: do the screens find every QML module and plugin they use?
    if (QGuiApplication::arguments().contains(QStringLiteral("--check-screens")))
        return checkScreens() == 0 ? 0 : 1;

    const PlatformServices platform = registerPlatformServices();
    const AppConfig config = AppConfig::load();
    auto api = std::make_shared<ApiClient>(config.apiBaseUrl, platform.secureStore, std::make_shared<SystemClock>());
    // Opening, creating or upgrading the file waits for the first query.
    auto database = std::make_shared<AppDatabase>(openAppDatabase(platform.appDataDir));

    MnemaraApp root({.api = api, .database = database, .preferences = platform.preferences,
                     .secureStore = platform.secureStore});
    if (!root.start())
        return 1;
    return QGuiApplication::exec();
}
