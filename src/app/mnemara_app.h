#pragma once

#include <QObject>
#include <QQmlApplicationEngine>

#include <memory>

namespace mnemara {

class ApiClient;
class AppDatabase;
class AppTheme;
class Preferences;
class ThemeBinding;
class ThemeState;

// The application root: owns the three long-lived services and the QML engine that shows
// the window. The state objects and screens hang off this root as they are built.
class MnemaraApp : public QObject {
    Q_OBJECT

public:
    MnemaraApp(std::shared_ptr<ApiClient> api, std::shared_ptr<AppDatabase> database,
               std::shared_ptr<Preferences> preferences, QObject *parent = nullptr);
    ~MnemaraApp() override;

    // Builds the first frame; false when the main window could not be loaded.
    bool start();

private:
    std::shared_ptr<ApiClient> api_;
    std::shared_ptr<AppDatabase> database_;
    std::shared_ptr<Preferences> preferences_;
    std::unique_ptr<ThemeState> themeState_;
    std::unique_ptr<AppTheme> theme_;
    std::unique_ptr<ThemeBinding> themeBinding_;
    QQmlApplicationEngine engine_;
};

} // namespace mnemara
