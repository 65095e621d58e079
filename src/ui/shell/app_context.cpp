/*
 * Joins the application's long-lived objects for the QML screens: the constructor wires their
 * signals to notices and passes the account's sign-out signals on, and the invokable methods call
 * into those objects after a guard or a small conversion. The notice host, library actions, rating
 * undo and shortcut list are made here as children; the rest is handed in. Slow steps run as
 * detached coroutines that hold a guarded pointer to the context, since it may be destroyed while
 * they wait. install() has to come before the engine's first create().
 */
#include "ui/shell/app_context.h"

#include "l10n/localization_state.h"
#include "audio/tts_media_url_cache.h"
#include "audio/tts_service.h"
#include "l10n/admin_format.h"
#include "domain/models.h"
#include "platform/detached.h"
#include "state/auth_state.h"
#include "state/product_state.h"
#include "state/settings_state.h"
#include "state/theme_state.h"
#include "ui/controls/notice_host.h"

#include <QJSEngine>
#include <QQmlEngine>
#include <QPointer>

namespace mnemara {

namespace {
// Guarded, so it turns null when the context is destroyed instead of pointing at freed memory.
QPointer<AppContext> installed;
} // namespace

// Members are built in the order the header declares them, so notices_ exists when actions_ and
// ratingUndo_ take it. Declaring it after them would hand them an unset pointer.
AppContext::AppContext(Objects objects, QObject *parent)
    : QObject(parent), objects_(objects), notices_(new NoticeHost(this)),
      actions_(new LibraryActions(objects.product, notices_, objects.l10n, this)),
      ratingUndo_(new RatingUndo(objects.product ? objects.product->session() : nullptr, notices_, objects.l10n, this)),
      shortcuts_(new ShortcutList(objects.l10n, this))
{
    // Rather silence than a text read with a voice of another language: say why.
    if (objects_.speech)
        connect(objects_.speech, &TtsService::noVoice, this, [this](const QString &tag) {
            const AppLocalizations &texts = objects_.l10n->catalogue();
            // The part before the first hyphen: "pt-BR" gives "pt".
            const QString language = tag.section(u'-', 0, 0);
            notices_->showFailure(texts.speechNoVoice(LibraryActions::languageLabel(language, texts.languageCode())));
        });
    // Edits replaced by another device's are kept; the person hears of them at once.
    if (objects_.product)
        connect(objects_.product, &ProductState::conflictsKept, this, [this](int count) {
            // Given as a function, the texts come from the catalogue in force when it is called.
            // The guarded pointer makes a call after the localization state is gone return two
            // empty texts.
            const QPointer<LocalizationState> l10n = objects_.l10n;
            notices_->showFailure(
                [l10n, count] {
                    if (!l10n)
                        return std::pair(QString(), QString());
                    const AppLocalizations &texts = l10n->catalogue();
                    return std::pair(texts.changesReplaced(count), texts.reviewConflicts());
                },
                [this] { Q_EMIT conflictsReviewRequested(); });
        });
    if (objects_.l10n)
        connect(objects_.l10n, &LocalizationState::changed, notices_, &NoticeHost::retranslate);
    // QML reads signingOut from this object though the account holds the value; without this link
    // its bindings would not update.
    connect(objects_.account, &AccountLifecycle::signingOutChanged, this, &AppContext::signingOutChanged);
    connect(objects_.account, &AccountLifecycle::signOutNeedsConfirmation, this,
            &AppContext::signOutNeedsConfirmation);
    // What the notices said was about the account that is gone.
    connect(objects_.account, &AccountLifecycle::signedOut, notices_, &NoticeHost::dismiss);
    connect(objects_.account, &AccountLifecycle::signOutFailed, this,
            [this] { notices_->showFailure(objects_.l10n->catalogue().actionFailed()); });
}

AppContext::~AppContext() = default;

void AppContext::install(AppContext *context)
{
    installed = context;
}

AppContext *AppContext::create(QQmlEngine *, QJSEngine *)
{
    Q_ASSERT_X(installed, "AppContext::create", "the application root installs the context before loading QML");
    // The root owns it; the engine must not delete it.
    QJSEngine::setObjectOwnership(installed, QJSEngine::CppOwnership);
    return installed;
}

void AppContext::appResumed()
{
    // Leaves before the time is recorded, so a return while signed out does not hold back the
    // first one after signing in.
    if (!objects_.product->accountId())
        return;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // After a sync at 12:00:00 a return at 12:00:59 is skipped and one at 12:01:00 goes through. A
    // skipped return leaves the recorded time alone, so frequent returns cannot keep putting the
    // sync off.
    if (lastResumeSync_.isValid() && lastResumeSync_.msecsTo(now) < resumeSyncIntervalMs)
        return;
    lastResumeSync_ = now;
    objects_.product->onAppResumed();
}

QString AppContext::formatCompact(double count) const
{
    // The bare name would find this method itself; the qualifier reaches the free function. The
    // cast drops a fraction: 1999.9 becomes 1999.
    return mnemara::formatCompact(qint64(count));
}

PersonalScheduling *AppContext::createPersonalScheduling(QObject *owner) const
{
    auto *scheduling = new PersonalScheduling(objects_.fitting, objects_.settings, objects_.l10n, owner);
    // The script engine may collect an object an invokable method returns; this leaves its
    // deletion to C++.
    QQmlEngine::setObjectOwnership(scheduling, QQmlEngine::CppOwnership);
    return scheduling;
}

AdminState *AppContext::createAdminState(QObject *page) const
{
    auto *state = new AdminState(objects_.admin, page);
    // The page's child, never the script engine's to collect.
    QQmlEngine::setObjectOwnership(state, QQmlEngine::CppOwnership);
    state->loadAll();
    return state;
}

// An invalid card gives an empty map, so its keys read as undefined in QML. A valid one has all
// four keys, an absent detail being an empty string.
QVariantMap AppContext::cardFace(const CardItem &card) const
{
    if (!card.valid())
        return {};
    const CardFace face = mnemara::cardFace(card.row());
    return {{QStringLiteral("question"), face.question},
            {QStringLiteral("answer"), face.answer},
            {QStringLiteral("questionDetail"), face.questionDetail.value_or(QString())},
            {QStringLiteral("answerDetail"), face.answerDetail.value_or(QString())}};
}

QString AppContext::dueCountText(int count) const
{
    const int cap = ProductState::dueCountCap();
    // With a cap of 100, 99 gives "99", while 100 and 250 both give "100+".
    return count >= cap ? QString::number(cap) + u'+' : QString::number(count);
}

void AppContext::playClick() const
{
    if (objects_.click && objects_.appearance->soundEnabled())
        objects_.click->play();
}

void AppContext::speak(const QString &text, const QString &deckId) const
{
    // A deck that is not found counts as one without a language.
    const auto deck = objects_.product->library()->deckById(deckId);
    objects_.speech->speak(text, deck ? deck->language : QString(),
                           AppLocalizations::canonicalLanguage(objects_.l10n->localeName()));
}

void AppContext::speakCard(const CardItem &card) const
{
    if (!card.valid())
        return;
    const CardFace face = mnemara::cardFace(card.row());
    speak(face.question + QStringLiteral(". ") + face.answer, card.deckId());
}

void AppContext::chooseAlgorithm(const QString &name)
{
    runDetached(_chooseAlgorithm(name));
}

// `name` is taken by value because the coroutine can outlive the caller's string.
QCoro::Task<> AppContext::_chooseAlgorithm(QString name)
{
    QPointer<AppContext> self(this);
    // The new algorithm is in memory as soon as the step starts.
    auto setting = objects_.settings->setAlgorithm(name);
    // Runs between starting the change and waiting for it, so local previews do not wait for the
    // save to finish.
    objects_.product->session()->refreshPreviews(/*askServer=*/false);
    co_await setting;
    // The context may have gone during the wait, and objects_ with it.
    if (self)
        objects_.product->session()->refreshPreviews();
}

void AppContext::playCardAudio(const QString &cardId, const QString &mediaId, QQuickItem *origin)
{
    // A request made while another is loading is dropped, not queued. The coroutine runs at once
    // up to its first wait, so the flag is already set when a second tap arrives.
    if (!audioLoading_)
        runDetached(_playCardAudio(cardId, mediaId, origin));
}

QCoro::Task<> AppContext::_playCardAudio(QString cardId, QString mediaId, QPointer<QQuickItem> origin)
{
    QPointer<AppContext> self(this);
    audioLoading_ = true;
    Q_EMIT audioLoadingChanged();
    bool playing = false;
    try {
        // An empty `mediaId` is passed on as no id at all.
        auto resolving =
            objects_.product->cardAudioUrl(cardId, mediaId.isEmpty() ? std::nullopt : std::optional(mediaId));
        const std::optional<QString> url = co_await resolving;
        if (url && self) {
            auto starting = objects_.audio->playUrl(*url);
            playing = co_await starting;
        }
    } catch (...) {
        // An exception ends like a missing recording. Letting it escape would leave audioLoading_
        // true and block every later request.
        playing = false;
    }
    // Past this point members are used, so a context destroyed during either wait must stop here.
    if (!self)
        co_return;
    // A screen destroyed meanwhile leaves `origin` null and a hidden one is not visible; the
    // failure then stays silent.
    if (!playing && origin && origin->isVisible())
        notices_->showFailure(objects_.l10n->catalogue().audioPlaybackFailed());
    audioLoading_ = false;
    Q_EMIT audioLoadingChanged();
}

void AppContext::requestSignOut()
{
    // The outcome comes back through the account's signals connected in the constructor.
    objects_.account->requestSignOut();
}

void AppContext::signOut()
{
    objects_.account->signOut();
}

} // namespace mnemara
