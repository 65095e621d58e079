/*
 * Builds the application's object graph, loads the window on top of it and takes both down again.
 * The constructor makes each object after those it is handed, and several of them work through
 * plain pointers to objects this class owns. start() comes after that, because the QML reaches
 * these objects through the installed AppContext. The destructor removes the window before the
 * context and the account work beneath it.
 */
#include "app/mnemara_app.h"

#include "api/api_client.h"
#include "audio/audio_service.h"
#include "audio/click_sound.h"
#include "audio/tts_service.h"
#include "db/app_database.h"
#include "l10n/localization_state.h"
#include "platform/preferences.h"
#include "platform/uuid_source.h"
#include "state/account_lifecycle.h"
#include "state/auth_state.h"
#include "state/product_state.h"
#include "state/settings_state.h"
#include "state/theme_binding.h"
#include "state/theme_state.h"
#include "theme/app_theme.h"
#include "theme/system_accent.h"
#include "ui/shell/app_context.h"

#include <QGuiApplication>
#include <QLocale>
#include <QPalette>
#include <QQuickWindow>

namespace mnemara {

MnemaraApp::MnemaraApp(Services services, QObject *parent) : QObject(parent), services_(std::move(services))
{
    themeState_ = std::make_unique<ThemeState>(services_.api, services_.preferences, systemAccentReader());
    theme_ = std::make_unique<AppTheme>();
    // Qt 6.4 has no light/dark setting of its own: a dark window palette means a dark system.
    themeBinding_ = std::make_unique<ThemeBinding>(*themeState_, *theme_, [] {
        // Lightness runs from 0 to 255: a window colour of #202020 (32) counts as dark, #f0f0f0
        // (240) as light.
        return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
    });
    auth_ = std::make_unique<AuthState>(services_.api, services_.secureStore, std::make_shared<RandomUuidSource>());
    settings_ = std::make_unique<SettingsState>(services_.api, services_.preferences);
    l10n_ = std::make_unique<LocalizationState>();
    // The signal connected below brings later changes only, so the first language is set by hand,
    // once settings_ and l10n_ both exist.
    _applyLocale();
    connect(settings_.get(), &SettingsState::changed, this, &MnemaraApp::_applyLocale);
    speech_ = std::make_unique<TtsService>(services_.speech ? TtsService::fixed({services_.speech})
                                                            : TtsService::EngineSource());
    audio_ = std::make_unique<AudioService>();
    if (!services_.click)
        services_.click = std::make_shared<QtClickSound>();
    // ApiClient implements both AdminApi and FsrsFitApi, so each fallback shares ownership of the
    // one client.
    if (!services_.admin)
        services_.admin = services_.api;
    if (!services_.fitting)
        services_.fitting = services_.api;
    product_ = std::make_unique<ProductState>(ProductState::Services{
        .api = services_.api,
        .database = services_.database,
        .deviceId = [auth = auth_.get()]() -> QCoro::Task<QString> {
            // A lambda's captures live in the closure, not in the coroutine's frame; `auth` is
            // read here, before the first suspension.
            auto loading = auth->deviceId();
            co_return co_await loading;
        },
        .profile = [settings = settings_.get()] { return settings->schedulerProfile(); },
    });
    account_ = std::make_unique<AccountLifecycle>(AccountLifecycle::Parts{
        .auth = auth_.get(), .product = product_.get(), .settings = settings_.get(), .appearance = themeState_.get()});
    windowMemory_ = std::make_unique<WindowMemory>(services_.preferences);
    context_ = std::make_unique<AppContext>(AppContext::Objects{
        .auth = auth_.get(),
        .account = account_.get(),
        .settings = settings_.get(),
        .appearance = themeState_.get(),
        .theme = theme_.get(),
        .l10n = l10n_.get(),
        .product = product_.get(),
        .speech = speech_.get(),
        .audio = audio_.get(),
        .click = services_.click.get(),
        .windowMemory = windowMemory_.get(),
        .admin = services_.admin,
        .fitting = services_.fitting,
    });
    AppContext::install(context_.get());
    engine_.addImportPath(QStringLiteral("qrc:/"));
}

MnemaraApp::~MnemaraApp()
{
    // The window goes first, then the objects it showed; where it was stays for next time.
    windowMemory_->remember();
    // The engine is a member and would drop its roots only after this body has ended, so they are
    // deleted here, while the context and the account still stand. The loop runs over its own copy
    // of the list.
    const auto roots = engine_.rootObjects();
    for (QObject *root : roots)
        delete root;
    AppContext::install(nullptr);
    account_->end();
    audio_->dispose();
}

bool MnemaraApp::start()
{
    engine_.load(QUrl(QStringLiteral("qrc:/Mnemara/Ui/Main.qml")));
    // A qrc file loads synchronously, so a failed load shows at once as an empty list.
    if (engine_.rootObjects().isEmpty())
        return false;
    auto *window = qobject_cast<QQuickWindow *>(engine_.rootObjects().constFirst());
    if (!window)
        return false;
    windowMemory_->show(window);
    // Reached only with a real window; the destructor calls end() even when start() stopped
    // earlier.
    account_->begin();
    return true;
}

void MnemaraApp::_applyLocale()
{
    // With no language chosen the system's decides: Russian, or English for any other.
    l10n_->setLocaleName(settings_->effectiveLocaleCode(QLocale::system().name()));
}

} // namespace mnemara
