#pragma once

#include <QObject>
#include <QQmlApplicationEngine>

#include <memory>

namespace mnemara {

class AccountLifecycle;
class AdminApi;
class FsrsFitApi;
class ApiClient;
class AppContext;
class AppDatabase;
class AppTheme;
class AudioService;
class AuthState;
class ClickSound;
class LocalizationState;
class Preferences;
class ProductState;
class SecureStore;
class SettingsState;
class SpeechEngine;
class ThemeBinding;
class ThemeState;
class TtsService;
class WindowMemory;

// The application root: creates the long-lived state objects once, applies the theme and
// the interface language, and shows the window (Main.qml), which reaches everything
// through the `App` singleton.
class MnemaraApp : public QObject {
    Q_OBJECT

public:
    struct Services {
        std::shared_ptr<ApiClient> api;
        std::shared_ptr<AppDatabase> database;
        std::shared_ptr<Preferences> preferences;
        std::shared_ptr<SecureStore> secureStore;
        // The review click; none gives the bundled one.
        std::shared_ptr<ClickSound> click;
        // What the administration pages talk to; none gives `api`.
        std::shared_ptr<AdminApi> admin;
        // What the settings screen fits the FSRS weights with; none gives `api`.
        std::shared_ptr<FsrsFitApi> fitting;
        // The speech engine; none gives the platform's, found when first needed.
        std::shared_ptr<SpeechEngine> speech;
    };

    explicit MnemaraApp(Services services, QObject *parent = nullptr);
    ~MnemaraApp() override;

    // Loads the window; false when it could not be loaded.
    bool start();

    QQmlApplicationEngine &engine() { return engine_; }
    AuthState &auth() { return *auth_; }
    ProductState &product() { return *product_; }
    AppContext &context() { return *context_; }

private:
    void _applyLocale();

    Services services_;
    std::unique_ptr<ThemeState> themeState_;
    std::unique_ptr<AppTheme> theme_;
    std::unique_ptr<ThemeBinding> themeBinding_;
    std::unique_ptr<AuthState> auth_;
    std::unique_ptr<SettingsState> settings_;
    std::unique_ptr<LocalizationState> l10n_;
    std::unique_ptr<TtsService> speech_;
    std::unique_ptr<AudioService> audio_;
    std::unique_ptr<ProductState> product_;
    std::unique_ptr<AccountLifecycle> account_;
    std::unique_ptr<WindowMemory> windowMemory_;
    std::unique_ptr<AppContext> context_;
    QQmlApplicationEngine engine_;
};

} // namespace mnemara
