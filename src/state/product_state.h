#pragma once

#include "domain/json_import.h"
#include "domain/models.h"
#include "domain/scheduler.h"
#include "domain/study_statistics.h"
#include "db/search_index.h"
#include "platform/lifetime.h"
#include "state/account_status.h"
#include "state/conflict_list.h"
#include "state/deck_library.h"
#include "state/review_session.h"
#include "sync/retry_timer.h"

#include <QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace mnemara {

class ApiClient;
class AppDatabase;
class Clock;
class Repository;
class SyncController;
class SyncEngine;
class TtsMediaUrlCache;
class UuidSource;

// What the study and library screens show of the signed-in account, and the operations
// they call. The state lives in three parts with one job each, which notify on their own:
// `library` (decks, language filter, selection and its cards, cards per deck), `session`
// (the review session and its interval previews) and `status` (due and failed counts,
// sync). This object owns the repository, the sync engine and controller and the audio URL
// cache, and turns every failure of a deck or card change into a false result.
class ProductState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("provided by the application root")
    Q_PROPERTY(QString accountId READ accountIdText NOTIFY accountIdChanged)
    Q_PROPERTY(mnemara::DeckLibrary *library READ library CONSTANT)
    Q_PROPERTY(mnemara::ReviewSession *session READ session CONSTANT)
    Q_PROPERTY(mnemara::AccountStatus *status READ status CONSTANT)
    Q_PROPERTY(mnemara::ConflictList *conflicts READ conflicts CONSTANT)

public:
    struct Services {
        std::shared_ptr<ApiClient> api;
        std::shared_ptr<AppDatabase> database;
        std::function<QCoro::Task<QString>()> deviceId;
        std::function<SchedulerProfile()> profile;
        std::shared_ptr<const Clock> clock;         // default: the system clock
        std::shared_ptr<UuidSource> uuids;          // default: random version-4 UUIDs
        std::unique_ptr<RetryTimer> retryTimer;     // default: a QTimer
    };

    explicit ProductState(Services services, QObject *parent = nullptr);
    ~ProductState() override;

    const std::optional<QString> &accountId() const { return accountId_; }
    QString accountIdText() const { return accountId_.value_or(QString()); }
    DeckLibrary *library() { return &library_; }
    ReviewSession *session() { return session_.get(); }
    AccountStatus *status() { return &status_; }
    ConflictList *conflicts() { return &conflicts_; }

    // Switches to the account: follows its decks, counts, asks for a sync. The active
    // account again changes nothing.
    QCoro::Task<> activate(QString accountId);
    void deactivate();

    // Deck and card changes: true when stored; false (and nothing stored) on any failure.
    QCoro::Task<bool> createDeck(QString name, QString description, QString language, QString translationLanguage);
    QCoro::Task<bool> renameDeck(DeckRow deck, QString name, QString description, QString language,
                                 QString translationLanguage);
    QCoro::Task<bool> removeDeck(DeckRow deck);
    QCoro::Task<bool> removeCard(CardRow card);
    // The card's id; CardValidationException and RecordGone reach the caller. Empty
    // without an account.
    QCoro::Task<QString> saveCard(QString deckId, std::optional<CardRow> existing, CardFields fields,
                                  QStringList tags, QString cardType);

    QCoro::Task<std::optional<ImportPlan>> planImport(ImportBundle bundle);
    // `progress` as Repository::applyImport's (on the database's worker thread).
    QCoro::Task<std::optional<ImportOutcome>> applyImport(ImportBundle bundle,
                                                          std::function<void(int stored, int total)> progress = {});
    QCoro::Task<std::vector<CardRow>> searchCards(QString query, QStringList tags);
    QCoro::Task<std::vector<TagCount>> availableTags();
    // The deck's cards (for an export); none without an account.
    QCoro::Task<std::vector<CardRow>> deckCards(QString deckId);
    // The cards due now, in the deck or in all decks, up to dueCountCap(); 0 without an
    // account.
    QCoro::Task<int> dueCount(std::optional<QString> deckId);
    static int dueCountCap();
    // The statistics of the account or one deck by this device's days, going on from
    // `history` (see readStudyStatistics); none without an account.
    QCoro::Task<std::optional<StudyReport>> studyStatistics(std::optional<QString> deckId, ReviewHistory history);

    // Card audio. The playable URL of the card's recording (`mediaId` when given), through
    // the review session's cache; none when it has none.
    QCoro::Task<std::optional<QString>> cardAudioUrl(QString cardId, std::optional<QString> mediaId);
    // Asks the server to record the card and waits for the job (see generateCardAudio):
    // the completed job; ServerAudioException when it failed.
    QCoro::Task<Json> recordCardAudio(QString cardId, std::optional<QString> locale);

    Q_INVOKABLE void syncNow();
    // Asks for a run and resumes when a run asked for after this call has ended (however
    // it ended), or after `limit`.
    QCoro::Task<> syncAndWait(std::chrono::milliseconds limit = std::chrono::seconds(30));
    Q_INVOKABLE void onAppResumed();
    QCoro::Task<> retryFailedChanges();
    // Ends the conflict with this key: the other device's version stays, or this device's
    // comes back (see Repository::settleConflict); true when done.
    QCoro::Task<bool> settleConflict(QString key, bool takeLocal);
    // Changes on this device only: not yet synced, refused by the server, or kept as conflicts.
    QCoro::Task<std::int64_t> unsyncedChangesCount();
    // Forgets the account in memory, waits for a running sync, then deletes its local rows
    // in one transaction. When that fails it throws with nothing deleted and the account
    // active again, as before the call.
    QCoro::Task<> wipeLocalData();
    // Afterwards nothing runs and nothing is announced.
    void dispose();
    bool disposed() const { return disposed_; }

Q_SIGNALS:
    void accountIdChanged();
    // Cards were saved, deleted or imported here, or a sync may have brought changes.
    void cardsChanged();
    void syncRunEnded();
    // A review was recorded here, or a sync may have brought other devices' reviews.
    void reviewsChanged();
    // A sync run kept this many local edits that lost to another device's changes.
    void conflictsKept(int count);

private:
    // Recounts what the account shows. `decks`: the cards per deck too (only cards created,
    // deleted, imported or pulled change those; a rating changes only the due count).
    QCoro::Task<> _refreshCounts(bool decks);
    void _startRefresh(bool decks);
    QCoro::Task<bool> _runSync();
    QCoro::Task<bool> _mutate(std::function<QCoro::Task<>(QString account)> change, bool decks);
    void _onSyncSuccess();
    void _onSyncError();
    void _runEnded();

    std::shared_ptr<ApiClient> api_;
    std::shared_ptr<AppDatabase> database_;
    std::shared_ptr<const Clock> clock_;
    std::unique_ptr<Repository> repository_;
    std::unique_ptr<SyncEngine> engine_;
    std::unique_ptr<SyncController> controller_;
    std::unique_ptr<TtsMediaUrlCache> ttsUrls_;
    std::optional<QString> accountId_;
    std::optional<QString> syncingAccount_;  // the account of the run under way, or the last
    bool disposed_ = false;
    // Sync runs started and ended, for syncAndWait.
    int runsStarted_ = 0;
    int runsEnded_ = 0;
    DeckLibrary library_;
    AccountStatus status_;
    ConflictList conflicts_;
    std::unique_ptr<ReviewSession> session_;
    Lifetime lifetime_; // last: gone before the members a resumed task could touch
};

} // namespace mnemara
