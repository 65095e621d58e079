#pragma once

#include "api/admin_api.h"
#include "api/fsrs_fit_api.h"
#include "audio/audio_service.h"
#include "audio/click_sound.h"
#include "audio/tts_service.h"
#include "l10n/localization_state.h"
#include "ui/admin/admin_state.h"
#include "state/account_lifecycle.h"
#include "state/auth_state.h"
#include "state/product_state.h"
#include "state/row_items.h"
#include "state/settings_state.h"
#include "state/theme_state.h"
#include "theme/app_theme.h"
#include "ui/library/library_actions.h"
#include "ui/review/rating_undo.h"
#include "ui/settings/personal_scheduling.h"
#include "ui/controls/notice_host.h"
#include "ui/shell/shortcut_list.h"
#include "ui/shell/window_memory.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace mnemara {

// The application's long-lived objects as every screen reaches them (App.auth,
// App.product, …), and the few steps that join them for the screens: sign-out with its
// notices, the return to the foreground, card audio, texts that need the catalogue and a
// number. The account's own life is AccountLifecycle's.
//
// The application root makes one and installs it before the first QML is loaded; the
// QML engine then hands out that instance as the singleton.
class AppContext : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(App)
    QML_SINGLETON
    Q_PROPERTY(mnemara::AuthState *auth READ auth CONSTANT)
    Q_PROPERTY(mnemara::SettingsState *settings READ settings CONSTANT)
    Q_PROPERTY(mnemara::ThemeState *appearance READ appearance CONSTANT)
    Q_PROPERTY(mnemara::AppTheme *theme READ theme CONSTANT)
    Q_PROPERTY(mnemara::LocalizationState *l10n READ l10n CONSTANT)
    Q_PROPERTY(mnemara::ProductState *product READ product CONSTANT)
    Q_PROPERTY(mnemara::TtsService *speech READ speech CONSTANT)
    Q_PROPERTY(mnemara::AudioService *audio READ audio CONSTANT)
    Q_PROPERTY(mnemara::NoticeHost *notices READ notices CONSTANT)
    Q_PROPERTY(mnemara::LibraryActions *actions READ actions CONSTANT)
    Q_PROPERTY(mnemara::RatingUndo *ratingUndo READ ratingUndo CONSTANT)
    Q_PROPERTY(mnemara::WindowMemory *windowMemory READ windowMemory CONSTANT)
    Q_PROPERTY(mnemara::ShortcutList *shortcuts READ shortcuts CONSTANT)
    Q_PROPERTY(QString productName READ productName CONSTANT)
    Q_PROPERTY(bool signingOut READ signingOut NOTIFY signingOutChanged)
    Q_PROPERTY(bool audioLoading READ audioLoading NOTIFY audioLoadingChanged)

public:
    struct Objects {
        AuthState *auth = nullptr;
        AccountLifecycle *account = nullptr;
        SettingsState *settings = nullptr;
        ThemeState *appearance = nullptr;
        AppTheme *theme = nullptr;
        LocalizationState *l10n = nullptr;
        ProductState *product = nullptr;
        TtsService *speech = nullptr;
        AudioService *audio = nullptr;
        ClickSound *click = nullptr;
        WindowMemory *windowMemory = nullptr;
        std::shared_ptr<AdminApi> admin;
        std::shared_ptr<FsrsFitApi> fitting;
    };

    // A return to the foreground asks for a sync at most this often.
    static constexpr qint64 resumeSyncIntervalMs = 60'000;

    explicit AppContext(Objects objects, QObject *parent = nullptr);
    ~AppContext() override;

    // The instance QML receives; the root installs it (and uninstalls it when it goes).
    static void install(AppContext *context);
    static AppContext *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    AuthState *auth() const { return objects_.auth; }
    SettingsState *settings() const { return objects_.settings; }
    ThemeState *appearance() const { return objects_.appearance; }
    AppTheme *theme() const { return objects_.theme; }
    LocalizationState *l10n() const { return objects_.l10n; }
    ProductState *product() const { return objects_.product; }
    TtsService *speech() const { return objects_.speech; }
    AudioService *audio() const { return objects_.audio; }
    NoticeHost *notices() const { return notices_; }
    LibraryActions *actions() const { return actions_; }
    RatingUndo *ratingUndo() const { return ratingUndo_; }
    WindowMemory *windowMemory() const { return objects_.windowMemory; }
    ShortcutList *shortcuts() const { return shortcuts_; }

    // The window became active again.
    Q_INVOKABLE void appResumed();

    // What the review screen shows of a card: question, answer and their details.
    Q_INVOKABLE QVariantMap cardFace(const mnemara::CardItem &card) const;
    // 999, "1.0k", "1.2M": a count on the administration pages.
    Q_INVOKABLE QString formatCompact(double count) const;
    // The state of an administration page that has just opened, loading everything; it
    // belongs to `page` and goes with it.
    Q_INVOKABLE mnemara::AdminState *createAdminState(QObject *page) const;
    // The settings screen's personal scheduling; it belongs to `owner` and goes with it.
    Q_INVOKABLE mnemara::PersonalScheduling *createPersonalScheduling(QObject *owner) const;
    // The due count as shown: "100+" at the repository's cap.
    Q_INVOKABLE QString dueCountText(int count) const;
    // The scheduling algorithm: local previews follow at once, the server's once the
    // server knows the new algorithm (earlier ones would be for the old one).
    Q_INVOKABLE void chooseAlgorithm(const QString &name);
    // The click of revealing and rating, when the appearance settings have sounds on.
    Q_INVOKABLE void playClick() const;
    // Reads the card aloud in its deck's language (the interface language when it has none).
    Q_INVOKABLE void speak(const QString &text, const QString &deckId) const;
    // Reads a card's question, ". " and its answer aloud, in its deck's language.
    Q_INVOKABLE void speakCard(const mnemara::CardItem &card) const;

    // The product's name, a brand written alike in every language (window title, sign-in).
    static QString productName() { return QStringLiteral("Mnemara"); }
    bool signingOut() const { return objects_.account->signingOut(); }
    bool audioLoading() const { return audioLoading_; }
    // Plays the server's recording of a card; a failure shows `audioPlaybackFailed` while
    // `origin` (the screen that asked) is still shown.
    Q_INVOKABLE void playCardAudio(const QString &cardId, const QString &mediaId, QQuickItem *origin);
    // Sign-out (AccountLifecycle): with changes not yet on the server it asks through
    // `signOutNeedsConfirmation(count)` and waits for signOut(); a failure is a notice.
    Q_INVOKABLE void requestSignOut();
    Q_INVOKABLE void signOut();

Q_SIGNALS:
    void signingOutChanged();
    void audioLoadingChanged();
    void signOutNeedsConfirmation(qint64 count);
    // The person asked to see the conflicts a sync kept (the notice's "Review").
    void conflictsReviewRequested();

private:
    QCoro::Task<> _chooseAlgorithm(QString name);
    QCoro::Task<> _playCardAudio(QString cardId, QString mediaId, QPointer<QQuickItem> origin);

    Objects objects_;
    bool audioLoading_ = false;
    NoticeHost *notices_;
    LibraryActions *actions_;
    RatingUndo *ratingUndo_;
    ShortcutList *shortcuts_;
    QDateTime lastResumeSync_;
};

} // namespace mnemara
