#include "app/mnemara_app.h"

#include "api/api_client.h"
#include "db/app_database.h"
#include "platform/preferences.h"

namespace mnemara {

MnemaraApp::MnemaraApp(std::shared_ptr<ApiClient> api, std::shared_ptr<AppDatabase> database,
                       std::shared_ptr<Preferences> preferences, QObject *parent)
    : QObject(parent), api_(std::move(api)), database_(std::move(database)), preferences_(std::move(preferences))
{
}

MnemaraApp::~MnemaraApp() = default;

bool MnemaraApp::start()
{
    engine_.load(QUrl(QStringLiteral("qrc:/Mnemara/Ui/Main.qml")));
    return !engine_.rootObjects().isEmpty();
}

} // namespace mnemara
