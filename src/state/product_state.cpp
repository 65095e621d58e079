/*
 * Carries out an account's deck, card and import changes against the local database, then asks for
 * a sync and reads the counts shown on screen again. Sync runs report back through callbacks given
 * to the controller, which set the status, recount and signal. The shared state is accountId_:
 * work that resumes after a wait compares it with the account it began with before showing counts
 * or announcing conflicts. Methods that touch members after a co_await check the lifetime first,
 * since the object can be destroyed in between.
 */
#include "state/product_state.h"

#include "api/api_client.h"
#include "audio/server_audio.h"
#include "audio/tts_media_url_cache.h"
#include "repository/repository.h"
#include "db/app_database.h"
#include "domain/timestamps.h"
#include "platform/clock.h"
#include "platform/detached.h"
#include "platform/uuid_source.h"
#include "sync/sync_controller.h"
#include "sync/sync_engine.h"

#include <QCoroSignal>
#include <QDeadlineTimer>

#include <climits>

namespace mnemara {

ProductState::ProductState(Services services, QObject *parent)
    : QObject(parent), api_(services.api), database_(services.database), library_(services.database),
      conflicts_(services.database)
{
    // Chosen before the repository and the engine are built, because both are handed this clock.
    // _refreshCounts takes its present time from it too, so all of them agree on what is due.
    clock_ = services.clock ? services.clock : std::make_shared<SystemClock>();
    std::shared_ptr<UuidSource> uuids = services.uuids ? services.uuids : std::make_shared<RandomUuidSource>();
    repository_ = std::make_unique<Repository>(database_, std::move(services.deviceId), clock_,
                                               std::move(services.profile), uuids);
    engine_ = std::make_unique<SyncEngine>(api_, database_, clock_);
    // Only the account shown: a pull of the one before a switch goes on unseen.
    engine_->setPullProgress([this](std::int64_t pulled, std::int64_t total) {
        // syncingAccount_ keeps its value after a run ends, so the controller must also say that
        // one is running. The status takes int, so larger totals are cut to INT_MAX: 3000000000
        // cards would show as 2147483647.
        if (controller_ && controller_->running() && syncingAccount_ && syncingAccount_ == accountId_)
            status_.setSyncProgress(int(std::min<std::int64_t>(pulled, INT_MAX)), int(std::min<std::int64_t>(total, INT_MAX)));
    });
    std::unique_ptr<RetryTimer> timer =
        services.retryTimer ? std::move(services.retryTimer) : std::make_unique<QtRetryTimer>();
    controller_ = std::make_unique<SyncController>(
        [this]() -> QCoro::Task<bool> {
            // Counted before _runSync does anything, so that syncAndWait can tell the run under
            // way from the one that follows it.
            ++runsStarted_;
            auto running = _runSync();
            co_return co_await running;
        },
        [this] { _onSyncSuccess(); }, [this](std::exception_ptr) { _onSyncError(); },
        [this] { status_.setSyncing(controller_ && controller_->running()); }, std::move(timer));
    ttsUrls_ = std::make_unique<TtsMediaUrlCache>(api_);
    // The session asks for the account through a callback instead of keeping a copy, so it notices
    // a switch made while one of its own steps is waiting.
    session_ = std::make_unique<ReviewSession>(
        *repository_, api_, *ttsUrls_, [this] { return accountId_; },
        [this](QString account, QString operationId, QString earlierDue) {
            return engine_->undoReview(std::move(account), std::move(operationId), std::move(earlierDue));
        });

    // A rating changes only the due count; the end of a session may have changed more.
    connect(session_.get(), &ReviewSession::rated, this, [this] {
        syncNow();
        _startRefresh(false);
        Q_EMIT reviewsChanged();
    });
    // The undo itself has already gone through the sync engine, so unlike a rating it asks for no
    // further sync here; only the due and failed counts are read again.
    connect(session_.get(), &ReviewSession::undone, this, [this] {
        _startRefresh(false);
        Q_EMIT reviewsChanged();
    });
    connect(session_.get(), &ReviewSession::ended, this, [this] { _startRefresh(false); });
    connect(&library_, &DeckLibrary::decksDelivered, this, [this] { _startRefresh(true); });
}

ProductState::~ProductState()
{
    dispose();
}

QCoro::Task<> ProductState::activate(QString accountId)
{
    // An unset accountId_ never equals a string, so the first activation always gets past this
    // comparison unless the object is disposed.
    if (disposed_ || accountId_ == accountId)
        co_return;
    const auto alive = lifetime_.watch();
    accountId_ = accountId;
    // The session, the lists and the status are switched before accountIdChanged is sent, so a
    // listener that reads them does not find the previous account's data.
    session_->reset();
    library_.follow(accountId);
    conflicts_.follow(accountId);
    status_.reset();
    Q_EMIT accountIdChanged();
    auto counting = _refreshCounts(true);
    co_await counting;
    alive.check();
    // Reached only when the first count succeeded: an exception from it goes to the caller and no
    // sync is asked for.
    syncNow();
}

void ProductState::deactivate()
{
    if (!accountId_)
        return;
    // Cleared before the parts are emptied. A count still being read for this account then finds a
    // different accountId_ and drops its result.
    accountId_.reset();
    library_.forget();
    conflicts_.forget();
    session_->reset();
    status_.reset();
    Q_EMIT accountIdChanged();
}

// ---- counts ----

QCoro::Task<> ProductState::_refreshCounts(bool decks)
{
    // A copy, because accountId_ may be switched while the database is read; the two are compared
    // again before anything is shown.
    const std::optional<QString> account = accountId_;
    if (!account || disposed_)
        co_return;
    const auto alive = lifetime_.watch();
    const QString now = formatTimestamp(clock_->nowUtc());
    struct Counts {
        std::int64_t due = 0;
        std::int64_t failed = 0;
        std::optional<QHash<QString, std::int64_t>> perDeck;
    };
    // The account and the time are captured by value and nothing of this object is used inside, so
    // the reading stays valid even when the object goes away first.
    auto reading = database_->run([account = *account, now, decks](Store &store) {
        Counts counts;
        // A total above the cap is held as the cap, which also keeps the later conversion to int
        // small.
        counts.due = std::min(store.dueCardCount(account, now), Repository::dueCountCap);
        counts.failed = store.rejectedOutboxCount(account);
        // Stays unset when the decks were not asked for. That differs from an empty table: unset
        // leaves the library's numbers alone, while an empty one would replace them.
        if (decks)
            counts.perDeck = store.cardCountsByDeck(account);
        return counts;
    });
    const Counts counts = co_await reading;
    alive.check();
    // Numbers read for an account that has been left since must not appear under the new one.
    if (disposed_ || accountId_ != account)
        co_return;
    status_.setDueCount(int(counts.due));
    status_.setFailedCount(int(counts.failed));
    if (counts.perDeck)
        library_.setCardCounts(*counts.perDeck);
}

void ProductState::_startRefresh(bool decks)
{
    // The object is passed as a parameter, not captured. A coroutine keeps its parameters in its
    // own frame, while a lambda's captures would be gone once _startRefresh returns.
    auto refresh = [](ProductState *self, bool all) -> QCoro::Task<> {
        try {
            auto counting = self->_refreshCounts(all);
            co_await counting;
        } catch (...) {
            // Counts stay as they were; the next change counts again.
        }
    };
    runDetached(refresh(this, decks));
}

// ---- sync ----

QCoro::Task<bool> ProductState::_runSync()
{
    // Without an account the run ends normally with nothing more to send. This also stops runs
    // that start after wipeLocalData has deactivated the account.
    if (!accountId_)
        co_return false;
    const QString account = *accountId_;
    syncingAccount_ = account;
    // A run chained to the one before starts with no progress of its own.
    status_.setSyncProgress(0, 0);
    const auto alive = lifetime_.watch();
    // Taken before the run so that the conflicts it adds can be told from those that were already
    // there.
    auto reading = database_->run([account](Store &store) { return store.conflictStamps(account); });
    const QSet<QString> before = co_await reading;
    alive.check();
    std::exception_ptr failure;
    bool more = false;
    try {
        auto running = engine_->sync(account);
        more = co_await running == SyncEngine::RunEnd::moreToSend;
    } catch (...) {
        // Held back instead of passed on at once, so that conflicts kept before the failure are
        // still looked for and announced.
        failure = std::current_exception();
    }
    alive.check();
    // A run that failed may still have kept some before it stopped.
    try {
        auto rereading = database_->run([account](Store &store) { return store.conflictStamps(account); });
        const QSet<QString> after = co_await rereading;
        alive.check();
        // Counts the marks that are new, not the difference in size: with a and b before and b and
        // c after, both sets have two marks, yet one conflict was kept.
        const auto kept = std::count_if(after.begin(), after.end(), [&](const QString &mark) { return !before.contains(mark); });
        if (kept > 0 && accountId_ == account && !disposed_)
            Q_EMIT conflictsKept(int(kept));
    } catch (const ObjectGone &) {
        // A destroyed object has to end the task here; the handler below would swallow the
        // exception and let the run return as if nothing had happened.
        throw;
    } catch (...) {
        // Not knowing costs only the notice; the conflicts themselves are stored.
    }
    // Only now does the run's own failure go on to the controller, after the conflicts were
    // announced.
    if (failure)
        std::rethrow_exception(failure);
    co_return more;
}

// ---- changes ----

QCoro::Task<bool> ProductState::_mutate(std::function<QCoro::Task<>(QString account)> change, bool decks)
{
    if (!accountId_ || disposed_)
        co_return false;
    const auto alive = lifetime_.watch();
    // Covers both the call that creates the task and the wait for it, so a failure in either
    // becomes false, and neither a sync nor a recount follows.
    try {
        auto changing = change(*accountId_);
        co_await changing;
    } catch (...) {
        co_return false;
    }
    // The change is already stored, so the answer is true even though the object is gone; only the
    // steps that need its members are left out.
    if (!alive.alive())
        co_return true;
    syncNow();
    _startRefresh(decks);
    co_return true;
}

QCoro::Task<bool> ProductState::createDeck(QString name, QString description, QString language,
                                           QString translationLanguage)
{
    // The captures of this coroutine lambda stay valid because _mutate holds the function as a
    // parameter in its own frame until the change has finished. The same holds for the other
    // changes passed to it this way.
    auto changing = _mutate(
        [=, this](QString account) -> QCoro::Task<> {
            auto creating = repository_->createDeck(account, name, description, language, translationLanguage);
            co_await creating;
        },
        true);
    co_return co_await changing;
}

QCoro::Task<bool> ProductState::renameDeck(DeckRow deck, QString name, QString description, QString language,
                                           QString translationLanguage)
{
    auto changing = _mutate(
        [=, this](QString account) -> QCoro::Task<> {
            // The colour is taken from the deck as given, since this call offers no way to change
            // it. No cards come or go, so the cards per deck are not counted again.
            auto updating = repository_->updateDeck(account, deck, name, description, deck.color, language,
                                                    translationLanguage);
            co_await updating;
        },
        false);
    co_return co_await changing;
}

QCoro::Task<bool> ProductState::removeDeck(DeckRow deck)
{
    const auto alive = lifetime_.watch();
    auto changing = _mutate(
        [=, this](QString account) -> QCoro::Task<> {
            auto deleting = repository_->deleteDeck(account, deck);
            co_await deleting;
        },
        true);
    const bool removed = co_await changing;
    if (removed && alive.alive())
        Q_EMIT cardsChanged();
    // Liveness is asked again because a listener of cardsChanged may have destroyed this object.
    // The selection is cleared only when it is the removed deck, so work in another deck goes on.
    if (removed && alive.alive() && library_.selectedDeck() && library_.selectedDeck()->id == deck.id) {
        library_.clearDeckSelection();
        Q_EMIT library_.selectedDeckRemoved();
    }
    co_return removed;
}

QCoro::Task<bool> ProductState::removeCard(CardRow card)
{
    const auto alive = lifetime_.watch();
    auto changing = _mutate(
        [=, this](QString account) -> QCoro::Task<> {
            auto deleting = repository_->deleteCard(account, card);
            co_await deleting;
        },
        true);
    const bool removed = co_await changing;
    if (removed && alive.alive())
        Q_EMIT cardsChanged();
    co_return removed;
}

QCoro::Task<QString> ProductState::saveCard(QString deckId, std::optional<CardRow> existing, CardFields fields,
                                            QStringList tags, QString cardType)
{
    if (!accountId_ || disposed_)
        co_return QString();
    const auto alive = lifetime_.watch();
    const bool created = !existing;
    // Not routed through _mutate, which would turn an exception into false: here the caller gets
    // it, and the sync, recount and signal below are skipped.
    auto saving = repository_->saveCard(*accountId_, deckId, std::move(existing), std::move(fields),
                                        std::move(tags), std::move(cardType));
    const QString id = co_await saving;
    if (alive.alive()) {
        syncNow();
        // Editing a card leaves the number of cards per deck as it was, so those are counted again
        // only for a new one.
        _startRefresh(created);
        Q_EMIT cardsChanged();
    }
    co_return id;
}

QCoro::Task<std::optional<ImportPlan>> ProductState::planImport(ImportBundle bundle)
{
    if (!accountId_)
        co_return std::nullopt;
    auto planning = repository_->planImport(*accountId_, std::move(bundle));
    co_return co_await planning;
}

QCoro::Task<std::optional<ImportOutcome>> ProductState::applyImport(ImportBundle bundle,
                                                                    std::function<void(int stored, int total)> progress)
{
    if (!accountId_ || disposed_)
        co_return std::nullopt;
    const auto alive = lifetime_.watch();
    // A failed import is thrown to the caller, and the steps after the wait do not run.
    auto importing = repository_->applyImport(*accountId_, std::move(bundle), std::move(progress));
    const ImportOutcome outcome = co_await importing;
    if (alive.alive()) {
        syncNow();
        _startRefresh(true);
        Q_EMIT cardsChanged();
    }
    co_return outcome;
}

QCoro::Task<std::vector<CardRow>> ProductState::searchCards(QString query, QStringList tags)
{
    if (!accountId_)
        co_return std::vector<CardRow>();
    auto searching = repository_->search(*accountId_, std::move(query), std::move(tags));
    co_return co_await searching;
}

QCoro::Task<std::vector<TagCount>> ProductState::availableTags()
{
    if (!accountId_)
        co_return std::vector<TagCount>();
    auto reading = repository_->tags(*accountId_);
    co_return co_await reading;
}

QCoro::Task<std::vector<CardRow>> ProductState::deckCards(QString deckId)
{
    if (!accountId_)
        co_return std::vector<CardRow>();
    auto reading = repository_->deckCards(*accountId_, deckId);
    co_return co_await reading;
}

int ProductState::dueCountCap()
{
    return int(Repository::dueCountCap);
}

QCoro::Task<int> ProductState::dueCount(std::optional<QString> deckId)
{
    if (!accountId_)
        co_return 0;
    auto counting = repository_->dueCount(*accountId_, deckId);
    co_return int(co_await counting);
}

QCoro::Task<std::optional<StudyReport>> ProductState::studyStatistics(std::optional<QString> deckId,
                                                                      ReviewHistory history)
{
    if (!accountId_)
        co_return std::nullopt;
    // The time zone is read at each call, so after the device's zone changes the next report uses
    // the new days.
    auto reading =
        repository_->studyStatistics(*accountId_, std::move(deckId), QTimeZone::systemTimeZone(), std::move(history));
    co_return co_await reading;
}

QCoro::Task<std::optional<QString>> ProductState::cardAudioUrl(QString cardId, std::optional<QString> mediaId)
{
    // Needs no account check of its own. The cache is the one the review session empties in
    // reset(), so URLs found for one account do not outlast a switch.
    auto resolving = ttsUrls_->resolve(cardId, mediaId);
    co_return co_await resolving;
}

QCoro::Task<Json> ProductState::recordCardAudio(QString cardId, std::optional<QString> locale)
{
    auto generating = generateCardAudio(api_, cardId, locale);
    co_return co_await generating;
}

// ---- sync ----

void ProductState::syncNow()
{
    if (!disposed_)
        controller_->schedule();
}

QCoro::Task<> ProductState::syncAndWait(std::chrono::milliseconds limit)
{
    if (!accountId_ || disposed_)
        co_return;
    const auto alive = lifetime_.watch();
    // A run going on now may have started before the change to send: wait for the next.
    const int wanted = runsStarted_ + 1;
    syncNow();
    const QDeadlineTimer deadline(limit);
    // With 2 runs started and 1 ended, the wanted number is 3: the end of the second run wakes the
    // loop but does not leave it. Each wait gets only the time that remains, so several wake-ups
    // do not stretch the limit.
    while (runsEnded_ < wanted && !disposed_ && !deadline.hasExpired()) {
        // dispose() blocks this signal, so a waiter then resumes when its time has run out and
        // leaves the loop.
        auto ending = qCoro(this, &ProductState::syncRunEnded, std::chrono::milliseconds(deadline.remainingTime()));
        co_await ending;
        alive.check();
    }
}

void ProductState::onAppResumed()
{
    if (accountId_)
        syncNow();
}

void ProductState::_onSyncSuccess()
{
    status_.setLastSyncFailed(false);
    // A pull may have brought cards of any deck, and other devices' reviews.
    _startRefresh(true);
    Q_EMIT cardsChanged();
    Q_EMIT reviewsChanged();
    // Comes last, so whoever waits for the end of the run finds its outcome already in the status.
    _runEnded();
}

void ProductState::_onSyncError()
{
    status_.setLastSyncFailed(true);
    _startRefresh(true);
    // Pages stored before the failure stay.
    Q_EMIT reviewsChanged();
    _runEnded();
}

void ProductState::_runEnded()
{
    // Raised before the signal, because syncAndWait compares this number as soon as it resumes.
    ++runsEnded_;
    Q_EMIT syncRunEnded();
}

QCoro::Task<> ProductState::retryFailedChanges()
{
    if (!accountId_ || disposed_)
        co_return;
    const auto alive = lifetime_.watch();
    const QString account = *accountId_;
    auto retrying = repository_->retryFailedOperations(account);
    co_await retrying;
    alive.check();
    // Read again from the database so that the status is right at once, without waiting for the
    // sync asked for below.
    auto counting = repository_->failedOperationCount(account);
    const std::int64_t failed = co_await counting;
    alive.check();
    if (accountId_ == account)
        status_.setFailedCount(int(failed));
    syncNow();
}

QCoro::Task<bool> ProductState::settleConflict(QString key, bool takeLocal)
{
    const ConflictEntry *entry = conflicts_.entry(key);
    if (!entry)
        co_return true;  // settled already
    // Copied out of the list before anything is awaited, as the list may change while the conflict
    // is being settled.
    const KeptEdit kept = keptEditOf(entry->row);
    // takeLocal is also the recount flag: the cards per deck are counted again only when this
    // device's version comes back.
    auto settling = _mutate(
        [this, kept, takeLocal](QString account) { return repository_->settleConflict(account, kept, takeLocal); },
        takeLocal);
    co_return co_await settling;
}

QCoro::Task<std::int64_t> ProductState::unsyncedChangesCount()
{
    if (!accountId_)
        co_return 0;
    // The numbers are read in one database call and added up: 2 waiting, 1 refused, 3 review
    // operations and 1 conflict give 7.
    auto counting = database_->run([account = *accountId_](Store &store) {
        return store.pendingOutboxCount(account) + store.rejectedOutboxCount(account) +
               store.pendingReviewOpCount(account) + store.conflictCount(account);
    });
    co_return co_await counting;
}

QCoro::Task<> ProductState::wipeLocalData()
{
    if (!accountId_)
        co_return;
    // A copy is needed because deactivate() clears accountId_, while the deletion and a possible
    // return still need the account.
    const QString account = *accountId_;
    const auto alive = lifetime_.watch();
    // Comes before the wait: with no account set, a run that starts from now on returns at once
    // and writes nothing.
    deactivate();
    // A run still writing this account's rows would bring some of them back.
    auto settling = engine_->idle();
    co_await settling;
    alive.check();
    std::exception_ptr failure;
    try {
        auto clearing = database_->run([account](Store &store) { store.clearAccount(account); });
        co_await clearing;
    } catch (...) {
        // Kept for later because C++ does not allow co_await inside a catch block, and bringing
        // the account back has to wait.
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    // The wipe is one transaction, so nothing was deleted: the account comes back as it was.
    alive.check();
    // An account activated during the wipe stays; the old one returns only when none has taken its
    // place.
    if (!accountId_) {
        auto returning = activate(account);
        co_await returning;
    }
    std::rethrow_exception(failure);
}

void ProductState::dispose()
{
    // The destructor calls this as well, so a second call must do nothing.
    if (disposed_)
        return;
    // Set first, so that syncNow and recounts set off by the steps below already find the object
    // closed.
    disposed_ = true;
    // Nothing is announced any more: the parts' signals are blocked before they are emptied.
    for (QObject *part : std::initializer_list<QObject *>{this, &library_, library_.decks(), library_.visibleDecks(),
                                                          library_.deckLanguages(), library_.selectedCards(),
                                                          &status_, session_.get()})
        part->blockSignals(true);
    library_.forget();
    controller_->dispose();
}

} // namespace mnemara
