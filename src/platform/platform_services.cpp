/*
 * Fills the service slots one after another, so that a failed check in one leaves the others in
 * place. The data folder is tested by asking for its path, the preferences by whether their file
 * loaded. A failed check prints a line and the slot still gets an object, so callers need not test
 * it for null.
 */
#include "platform/platform_services.h"

#include "platform/app_data_dir.h"
#include "platform/keychain_secure_store.h"
#include "platform/settings_preferences.h"

#include <QCoreApplication>
#include <QHash>

#include <cstdio>
#include <exception>

namespace mnemara {

namespace {

void report(const char *service, const std::exception &error)
{
    std::printf("platform: %s unavailable: %s\n", service, error.what());
    // Flushed at once, or the line could sit in the buffer when standard output is a pipe.
    std::fflush(stdout);
}

// Stand-in preferences when the settings file cannot be used: values last for this run.
class SessionPreferences final : public Preferences {
public:
    std::optional<QVariant> value(const QString &key) const override
    {
        const auto it = values_.constFind(key);
        return it == values_.constEnd() ? std::nullopt : std::optional<QVariant>(*it);
    }
    QCoro::Task<> setValue(QString key, QVariant value) override
    {
        values_.insert(key, value);
        co_return;
    }
    QCoro::Task<> remove(QString key) override
    {
        values_.remove(key);
        co_return;
    }

private:
    QHash<QString, QVariant> values_;
};

} // namespace

PlatformServices registerPlatformServices()
{
    PlatformServices services;
    // The application name is read here: a name set later does not reach this store.
    services.secureStore = std::make_shared<KeychainSecureStore>(QCoreApplication::applicationName());
    try {
        auto dataDir = std::make_shared<StandardAppDataDir>();
        // The result is dropped: the call is made so that a failure throws inside this try, before
        // the slot is filled.
        dataDir->path();
        services.appDataDir = std::move(dataDir);
    } catch (const std::exception &error) {
        report("application data folder", error);
        // Keep the lookup: the database reports the same failure when it is first used.
        services.appDataDir = std::make_shared<StandardAppDataDir>();
    }
    auto preferences = std::make_shared<SettingsPreferences>();
    if (preferences->loadedCleanly()) {
        services.preferences = std::move(preferences);
    } else {
        report("preferences store", std::runtime_error("cannot read " + preferences->filePath().toStdString()));
        services.preferences = std::make_shared<SessionPreferences>();
    }
    return services;
}

} // namespace mnemara
