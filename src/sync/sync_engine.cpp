#include "sync/sync_engine.h"

#include "api/api_client.h"
#include "domain/timestamps.h"
#include "db/app_database.h"
#include "db/row_codec.h"
#include "platform/clock.h"
#include "protocol/malformed_message.h"
#include "protocol/page_end.h"
#include "protocol/pull.h"
#include "protocol/review_submission.h"
#include "records/operation_words.h"
#include "sync/lost_edits.h"
#include "sync/server_changes.h"

#include <QCoroFuture>
#include <QHash>
#include <QPromise>

#include <algorithm>
#include <optional>
#include <utility>

namespace mnemara {

namespace {

SyncStateRow stateOf(Store &store, const QString &account)
{
    return store.syncState(account).value_or(SyncStateRow{.accountId = account});
}

// The first open operation of each entity whose dependencies have all left the outbox,
// leaving out `inFlight` (a pass the server has not answered yet): a later change of an
// entity in flight, or one depending on an operation in flight, waits for its answer.
QStringList pushCandidates(Store &store, const QString &account, const QSet<QString> &blocked,
                           const QSet<QString> &inFlight)
{
    const std::vector<OutboxRow> open = store.pendingOutbox(account, SyncEngine::pushBatchSize + int(inFlight.size()));
    if (open.empty())
        return {};
    const QSet<QString> outboxIds = store.outboxOperationIds(account);
    QSet<QString> seenEntities;
    QStringList candidates;
    for (const OutboxRow &row : open) {
        const QString entity = row.entityType + u':' + row.entityId;
        if (seenEntities.contains(entity))
            continue;  // a later change of the same entity waits for this one
        seenEntities.insert(entity);
        if (blocked.contains(row.operationId) || inFlight.contains(row.operationId))
            continue;
        const QStringList dependencies = rowcodec::decodeDependencies(row.dependenciesJson);
        const bool waiting = std::any_of(dependencies.begin(), dependencies.end(),
                                         [&](const QString &id) { return outboxIds.contains(id); });
        if (!waiting)
            candidates.append(row.operationId);
        if (candidates.size() == SyncEngine::pushBatchSize)
            break;
    }
    return candidates;
}

// A change is always sent against the newest version this device knows.
std::int64_t resolveBaseVersion(Store &store, const OutboxRow &row)
{
    if (row.entityType == entity_kinds::deck) {
        if (const auto deck = store.deckById(row.accountId, row.entityId))
            return deck->version;
    } else if (row.entityType == entity_kinds::card) {
        if (const auto card = store.cardById(row.accountId, row.entityId))
            return card->version;
    }
    return row.baseVersion;
}

// A server answer read through its decoder; one it cannot read is a malformed answer.
template <typename Decode>
auto fromServer(Decode decode)
{
    try {
        return decode();
    } catch (const protocol::MalformedMessage &error) {
        throw FormatFailure(error.reason());
    }
}

// Marks a future finished when the run it stands for ends, however it ends.
struct FinishOnExit {
    std::shared_ptr<QPromise<void>> promise;
    ~FinishOnExit() { promise->finish(); }
};

} // namespace

SyncEngine::SyncEngine(std::shared_ptr<ApiClient> api, std::shared_ptr<AppDatabase> db,
                       std::shared_ptr<const Clock> clock)
    : api_(std::move(api)), db_(std::move(db)), clock_(std::move(clock))
{
}

QString SyncEngine::_now() const
{
    return formatTimestamp(clock_->nowUtc());
}

QCoro::Task<SyncEngine::RunEnd> SyncEngine::sync(QString account)
{
    // The tail future never carries a failure, so one failed run never blocks the next.
    QFuture<void> previous = tail_;
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    tail_ = done->future();
    FinishOnExit finish{done};
    if (previous.isValid() && !previous.isFinished()) {
        const auto alive = lifetime_.watch();
        co_await previous;
        alive.check();
    }
    auto run = _run(account);
    co_return co_await run;
}

QCoro::Task<> SyncEngine::idle()
{
    const auto alive = lifetime_.watch();
    for (;;) {
        QFuture<void> tail = tail_;
        if (!tail.isValid() || tail.isFinished())
            co_return;
        co_await tail;
        alive.check();
    }
}

QCoro::Task<SyncEngine::RunEnd> SyncEngine::_run(QString account)
{
    const auto alive = lifetime_.watch();
    auto started = db_->run([account](Store &store) {
        store.upsertSyncState(stateOf(store, account).copyWith({.syncing = true, .lastError = std::optional<QString>()}));
    });
    co_await started;
    alive.check();

    std::exception_ptr failure;
    RunEnd end = RunEnd::settled;
    try {
        auto push = _push(account);
        end = co_await push;
        alive.check();
        auto reviews = _pushReviews(account);
        co_await reviews;
        alive.check();
        auto pull = _pull(account);
        co_await pull;
        alive.check();
        auto history = _pullReviews(account);
        co_await history;
    } catch (...) {
        failure = std::current_exception();
    }
    alive.check();
    if (!failure) {
        auto finished = _finishRun(account, true);
        co_await finished;
        co_return end;
    }
    // The failure is what the caller needs; a failure to record it must not replace it.
    try {
        auto recorded = _finishRun(account, false);
        co_await recorded;
    } catch (...) {
    }
    std::rethrow_exception(failure);
}

QCoro::Task<> SyncEngine::_finishRun(QString account, bool succeeded)
{
    const QString now = _now();
    auto written = db_->run([account, succeeded, now](Store &store) {
        const SyncStateRow state = stateOf(store, account);
        if (succeeded)
            store.upsertSyncState(state.copyWith({.syncing = false,
                                                  .lastSuccessfulSyncAt = std::optional<QString>(now),
                                                  .lastError = std::optional<QString>()}));
        else
            store.upsertSyncState(
                state.copyWith({.syncing = false, .lastError = std::optional<QString>(QStringLiteral("sync failed"))}));
    });
    co_await written;
}

protocol::PushOperation SyncEngine::_operationOf(const OutboxRow &row, std::int64_t baseVersion)
{
    protocol::PushOperation operation{
        .operationId = row.operationId,
        .deviceId = row.deviceId,
        .clientSequence = row.clientSequence,
        .dependencies = rowcodec::decodeDependencies(row.dependenciesJson).mid(0, maxDependenciesSent),
        .entityType = row.entityType,
        .entityId = row.entityId,
        .action = row.action,
        .baseVersion = baseVersion,
        .content = std::nullopt,
    };
    const bool knownType = row.entityType == entity_kinds::card || row.entityType == entity_kinds::deck;
    if (row.action == entity_kinds::upsert && row.payloadJson && knownType)
        operation.content = parseJson(*row.payloadJson);
    return operation;
}

QCoro::Task<std::vector<SyncEngine::Sent>> SyncEngine::_nextPass(QString account, QSet<QString> blocked,
                                                                  QSet<QString> inFlight)
{
    // One transaction: the attempt counts of a whole pass are one commit. They are counted
    // as the pass is read, not when it goes out: while an operation was never attempted a
    // local edit merges into it and a local delete drops it, which must not happen to one
    // already read for sending. A pass read ahead but never sent (its predecessor's request
    // failed) keeps its count; such an operation is then treated as one the server may know
    // (a later edit is an operation of its own, a delete is sent): a request more, never a
    // change lost.
    auto pass = db_->transaction([account, blocked, inFlight](Store &store) {
        std::vector<Sent> sent;
        const QStringList candidates = pushCandidates(store, account, blocked, inFlight);
        if (candidates.isEmpty())
            return sent;
        store.markOutboxSendAttempt(account, candidates);
        for (const QString &id : candidates) {
            // An operation deleted meanwhile is not sent.
            if (auto row = store.outboxById(account, id))
                sent.push_back({*row, protocol::encodeOperation(_operationOf(*row, resolveBaseVersion(store, *row)))});
        }
        return sent;
    });
    co_return co_await pass;
}

QCoro::Task<SyncEngine::Stored> SyncEngine::_storePass(QString account, Answered pass)
{
    // The results of a pass are applied together: one commit instead of one per
    // operation. Each result's own steps stay atomic; if the pass fails, its
    // operations stay in the outbox and are sent again (the server answers "duplicate").
    QHash<QString, const OutboxRow *> sentById;
    sentById.reserve(qsizetype(pass.sent.size()));
    for (const Sent &entry : pass.sent)
        sentById.insert(entry.row.operationId, &entry.row);
    std::vector<std::pair<OutboxRow, protocol::PushResult>> matched;
    for (protocol::PushResult &result : pass.results) {
        // Results for operations not in this request are ignored.
        if (const OutboxRow *row = result.operationId ? sentById.value(*result.operationId) : nullptr)
            matched.emplace_back(*row, std::move(result));
    }
    const QString now = _now();
    auto applied = db_->transaction([account, matched = std::move(matched), now](Store &store) {
        Stored stored;
        for (const auto &[row, result] : matched)
            if (!_applyPushResult(store, account, row, result, now))
                stored.stalled.insert(row.operationId);
        stored.progress = std::size_t(stored.stalled.size()) < matched.size();
        return stored;
    });
    co_return co_await applied;
}

QCoro::Task<SyncEngine::RunEnd> SyncEngine::_push(QString account)
{
    const auto alive = lifetime_.watch();
    // Operations that made no progress: not sent again in this run.
    QSet<QString> blocked;
    auto first = _nextPass(account, blocked, {});
    std::vector<Sent> sending = co_await first;
    alive.check();
    // While a pass travels, the answer to the one before is stored and the next one is
    // read, so that this device and the server work at the same time. A pass that made no
    // progress ends the run once the pass sent after it is answered.
    std::optional<Answered> unstored;
    bool progress = true;
    bool cutShort = false;
    for (int pass = 1; !sending.empty(); ++pass) {
        Json ops = Json::array();
        QSet<QString> inFlight;
        for (Sent &entry : sending) {
            ops.push_back(std::move(entry.operation));  // not needed once sent
            inFlight.insert(entry.row.operationId);
        }
        auto request = _sendPush(account, std::move(ops));
        if (unstored) {
            auto stored = _storePass(account, *std::exchange(unstored, std::nullopt));
            const Stored outcome = co_await stored;
            alive.check();
            blocked.unite(outcome.stalled);
            progress = outcome.progress;
        }
        const bool last = pass == maxPushPasses || !progress;
        std::optional<QCoro::Task<std::vector<Sent>>> ahead;
        if (!last)
            ahead.emplace(_nextPass(account, blocked, inFlight));
        std::vector<protocol::PushResult> results = co_await request;
        alive.check();
        unstored = Answered{std::move(sending), std::move(results)};
        sending.clear();
        if (last) {
            cutShort = progress;
            break;
        }
        sending = co_await *ahead;
        alive.check();
        if (sending.empty()) {
            // What is left waits on the pass just answered (or nothing is): store it, look again.
            auto stored = _storePass(account, *std::exchange(unstored, std::nullopt));
            const Stored outcome = co_await stored;
            alive.check();
            blocked.unite(outcome.stalled);
            if (!outcome.progress)
                co_return RunEnd::settled;
            auto again = _nextPass(account, blocked, {});
            sending = co_await again;
            alive.check();
        }
    }
    if (unstored) {
        auto stored = _storePass(account, *std::exchange(unstored, std::nullopt));
        const Stored outcome = co_await stored;
        cutShort = cutShort && outcome.progress;
    }
    co_return cutShort ? RunEnd::moreToSend : RunEnd::settled;
}

QCoro::Task<std::vector<protocol::PushResult>> SyncEngine::_sendPush(QString account, Json ops)
{
    const auto alive = lifetime_.watch();
    bool tooLarge = false;
    Json answer;
    try {
        auto request = api_->syncPush(ops);
        answer = co_await request;
    } catch (const ApiException &error) {
        if (error.statusCode() != 413 || ops.size() < 2)
            throw;
        tooLarge = true;
    }
    alive.check();
    if (!tooLarge)
        co_return fromServer([&] { return protocol::decodePushAnswer(account, answer); });
    // Too large: no co_await inside the handler, so the halves go from here.
    const auto middle = ops.begin() + std::ptrdiff_t(ops.size() / 2);
    std::vector<protocol::PushResult> results;
    for (Json half : {Json(ops.begin(), middle), Json(middle, ops.end())}) {
        auto sent = _sendPush(account, std::move(half));
        std::vector<protocol::PushResult> halfResults = co_await sent;
        alive.check();
        std::move(halfResults.begin(), halfResults.end(), std::back_inserter(results));
    }
    co_return results;
}

bool SyncEngine::_applyPushResult(Store &store, const QString &account, const OutboxRow &row,
                                  const protocol::PushResult &result, const QString &now)
{
    const QString &status = result.status;
    const std::optional<QString> &error = result.error;
    if (status == push_status::accepted || status == push_status::duplicate) {
        store.deleteOutbox(account, row.operationId);
        server_changes::applyState(store, result.state, now);
        server_changes::adoptResultVersion(store, account, result);
        return true;
    }
    if (status == push_status::conflict) {
        if (lost_edits::keepLosingEdit(store, row, result, now) == lost_edits::Outcome::resend) {
            server_changes::applyState(store, result.state, now);
            return true;
        }
        // The server's state wins (a local edit it replaces was kept); operations that
        // waited on this one are released.
        store.deleteOutbox(account, row.operationId);
        server_changes::applyState(store, result.state, now);
        store.replaceDependencyReferences(account, row.operationId, std::nullopt);
        return true;
    }
    if (status == push_status::rejected)
        store.updateOutboxStatus(account, row.operationId, op_status::rejected, error);
    else if (status == push_status::retryableError)
        store.updateOutboxStatus(account, row.operationId, op_status::retryable, error);
    else
        store.updateOutboxStatus(account, row.operationId, op_status::retryable,
                                 QStringLiteral("unknown sync status"));
    return false;
}

QCoro::Task<> SyncEngine::_pushReviews(QString account)
{
    const auto alive = lifetime_.watch();
    auto pending = db_->run([account](Store &store) { return store.pendingReviewOps(account); });
    const std::vector<ReviewOpRow> ops = co_await pending;
    for (const ReviewOpRow &op : ops) {
        alive.check();
        auto submitted = _submitReview(account, op);
        co_await submitted;
    }
}

QCoro::Task<> SyncEngine::_setReviewStatus(QString account, QString operationId, QString status,
                                           std::optional<std::int64_t> attempts)
{
    auto written = db_->run([=](Store &store) { store.updateReviewOpStatus(account, operationId, status, attempts); });
    co_await written;
}

// Marks a review as on its way from the start of its submission to its end, however it ends.
class SyncEngine::Sending {
public:
    Sending(SyncEngine &engine, const QString &operationId)
        : engine_(engine), alive_(engine.lifetime_.watch()), answered_(std::make_shared<QPromise<void>>())
    {
        answered_->start();
        engine_.sending_ = operationId;
        engine_.sent_ = answered_->future();
    }
    ~Sending()
    {
        if (alive_.alive())
            engine_.sending_.clear();
        answered_->finish();
    }

private:
    SyncEngine &engine_;
    Lifetime::Watch alive_;
    std::shared_ptr<QPromise<void>> answered_;
};

QCoro::Task<> SyncEngine::_submitReview(QString account, ReviewOpRow op)
{
    // Before the first co_await: an undo either finds this review withdrawn here or on its way.
    if (withdrawn_.contains(op.operationId))
        co_return;
    const Sending sending(*this, op.operationId);
    const auto alive = lifetime_.watch();
    auto localCard = db_->run([account, op](Store &store) {
        // From here the server may hold it, whatever becomes of the answer (a timeout, a
        // dropped connection): an undo has to ask the server from now on.
        if (op.status == op_status::pending)
            store.updateReviewOpStatus(account, op.operationId, op_status::retryable);
        return store.cardById(account, op.cardId);
    });
    const std::optional<CardRow> card = co_await localCard;
    alive.check();
    std::int64_t version = card ? card->version : op.baseCardVersion;
    std::int64_t attempts = op.attempts;

    for (int attempt = 0; attempt < maxReviewSubmissions; ++attempt) {
        std::optional<ApiException> refused;
        Json answer;
        try {
            auto request = api_->submitReview({.operationId = op.operationId,
                                               .deviceId = op.deviceId,
                                               .cardId = op.cardId,
                                               .cardVersion = version,
                                               .rating = op.rating,
                                               .reviewedAt = op.reviewedAt});
            answer = co_await request;
        } catch (const ApiException &error) {
            refused = error;
        }
        alive.check();
        if (!refused) {
            const QString now = _now();
            const protocol::ReviewAnswer reviewed =
                fromServer([&] { return protocol::decodeReviewAnswer(account, answer); });
            auto accepted = db_->transaction([account, op, reviewed, now](Store &store) {
                store.updateReviewOpStatus(account, op.operationId, op_status::accepted);
                if (reviewed.card)
                    server_changes::applyServerCard(store, *reviewed.card, now);
            });
            co_await accepted;
            co_return;
        }
        const int status = refused->statusCode();
        if (status == 400 || status == 404) {
            auto rejected = _setReviewStatus(account, op.operationId, op_status::rejected, std::nullopt);
            co_await rejected;
            co_return;
        }
        if (status != 409) {
            auto later = _setReviewStatus(account, op.operationId, op_status::retryable, attempts);
            co_await later;
            co_return;
        }
        attempts += 1;
        if (attempts >= reviewConflictLimit) {
            auto given = _setReviewStatus(account, op.operationId, op_status::conflict, attempts);
            co_await given;
            co_return;
        }
        auto authoritative = _authoritativeCardVersion(op.cardId);
        const std::optional<std::int64_t> serverVersion = co_await authoritative;
        alive.check();
        if (!serverVersion || *serverVersion == version) {
            auto later = _setReviewStatus(account, op.operationId, op_status::retryable, attempts);
            co_await later;
            co_return;
        }
        version = *serverVersion;
    }
    auto later = _setReviewStatus(account, op.operationId, op_status::retryable, attempts);
    co_await later;
}

QCoro::Task<SyncEngine::ReviewUndo> SyncEngine::undoReview(QString account, QString operationId, QString earlierDue)
{
    const auto alive = lifetime_.watch();
    while (sending_ == operationId) {
        QFuture<void> answered = sent_;
        co_await answered;
        alive.check();
    }
    // From here until the outcome is known no run sends it; a run that read it before finds
    // it withdrawn.
    withdrawn_.insert(operationId);
    ReviewUndo outcome = ReviewUndo::unknown;
    try {
        const QString now = _now();
        struct LocalStep {
            std::optional<ReviewUndo> outcome;
            std::optional<ReviewOpRow> sent;
        };
        auto local = db_->transaction([account, operationId, earlierDue, now](Store &store) -> LocalStep {
            const std::optional<ReviewOpRow> op = store.reviewOpById(account, operationId);
            // Gone with its history: the server took it back for an undo whose answer was
            // lost, and the review log said so.
            if (!op)
                return {store.loggedReview(account, operationId) ? ReviewUndo::unknown : ReviewUndo::undone,
                        std::nullopt};
            // Once sent, it may have reached the server even when no answer came back.
            if (op->status != op_status::pending)
                return {std::nullopt, op};
            const std::optional<CardRow> card = store.cardById(account, op->cardId);
            if (!card)
                return {ReviewUndo::cardDeleted, std::nullopt};
            if (card->schedJson != op->afterJson)
                return {ReviewUndo::changedSince, std::nullopt};
            store.upsertCard(card->copyWith({.schedJson = op->beforeJson, .due = earlierDue, .updatedAt = now}));
            store.deleteReviewOp(account, operationId);
            store.removeReviews(account, {operationId});
            return {ReviewUndo::undone, std::nullopt};
        });
        const LocalStep step = co_await local;
        alive.check();
        if (step.outcome) {
            outcome = *step.outcome;
        } else {
            auto reverting = _revertReview(account, *step.sent);
            outcome = co_await reverting;
            alive.check();
        }
    } catch (...) {
        if (alive.alive())
            withdrawn_.remove(operationId);
        throw;
    }
    // A review that stays is sent as any other (one the server refused stays refused).
    if (outcome != ReviewUndo::undone)
        withdrawn_.remove(operationId);
    co_return outcome;
}

QCoro::Task<SyncEngine::ReviewUndo> SyncEngine::_revertReview(QString account, ReviewOpRow op)
{
    const auto alive = lifetime_.watch();
    Json answer;
    std::optional<ReviewUndo> refused;
    try {
        auto request = api_->revertReview({.operationId = op.operationId, .cardId = op.cardId});
        answer = co_await request;
    } catch (const ApiException &error) {
        if (error.statusCode() == 409)
            refused = ReviewUndo::changedSince;
        else if (error.statusCode() == 404)
            refused = ReviewUndo::cardDeleted;
        else
            throw;
    }
    alive.check();
    if (refused)
        co_return *refused;
    const protocol::ReviewAnswer reverted = fromServer([&] { return protocol::decodeReviewAnswer(account, answer); });
    const QString now = _now();
    auto stored = db_->transaction([account, op, reverted, now](Store &store) {
        if (reverted.card)
            server_changes::applyServerCard(store, *reverted.card, now);
        store.deleteReviewOp(account, op.operationId);
        store.removeReviews(account, {op.operationId});
    });
    co_await stored;
    co_return ReviewUndo::undone;
}

QCoro::Task<std::optional<std::int64_t>> SyncEngine::_authoritativeCardVersion(QString cardId)
{
    Json answer;
    try {
        auto request = api_->previewRatings(cardId);
        answer = co_await request;
    } catch (const ApiException &) {
        co_return std::nullopt;
    }
    const auto it = answer.find("card_version");
    if (it == answer.end() || !it->is_number())
        co_return std::nullopt;
    co_return truncatedInteger(*it);
}

QCoro::Task<> SyncEngine::_pull(QString account)
{
    const auto alive = lifetime_.watch();
    auto stored = db_->run([account](Store &store) { return stateOf(store, account).cursor; });
    const QString cursor = co_await stored;
    alive.check();
    // The first page asks how many card changes there are, for the progress of a long pull.
    struct Tally {
        bool asked = false;
        std::optional<std::int64_t> total;
        std::int64_t pulled = 0;
        bool told = false;  // the listener heard of this pull
    };
    const auto tally = std::make_shared<Tally>();
    const auto fetch = [this, tally](QString from) {
        const bool withTotal = !std::exchange(tally->asked, true);
        return api_->syncPull(std::move(from), pullPageSize, withTotal);
    };
    const auto read = [this, account, tally](const Json &answer) {
        protocol::PullPage page = fromServer([&] { return protocol::decodePage(account, answer); });
        if (tally->pulled == 0 && !tally->total)
            tally->total = page.total;
        tally->pulled += std::count_if(page.changes.begin(), page.changes.end(), [](const protocol::PullChange &change) {
            return change.state.card || (change.state.tombstone && change.state.tombstone->entityType == entity_kinds::card);
        });
        // Changes made meanwhile elsewhere come along: the total grows with them.
        if (pullProgress_ && tally->total && *tally->total > pullPageSize) {
            tally->told = true;
            pullProgress_(tally->pulled, std::max(*tally->total, tally->pulled));
        }
        const QString now = _now();
        return PulledPage([account, changes = std::move(page.changes), now](Store &store, const QString &next) {
            for (const protocol::PullChange &change : changes)
                server_changes::applyChange(store, change, now);
            SyncStateRow state = stateOf(store, account);
            state.cursor = next;
            store.upsertSyncState(state);
        });
    };
    // Over, however it ended: the listener hears so (when this engine is still there).
    const auto over = [this, alive, tally] {
        if (tally->told && pullProgress_ && alive.alive())
            pullProgress_(0, 0);
    };
    try {
        auto pulled = _pullPages(cursor, fetch, read);
        co_await pulled;
    } catch (...) {
        over();
        throw;
    }
    over();
}

QCoro::Task<> SyncEngine::_pullReviews(QString account)
{
    const auto alive = lifetime_.watch();
    auto stored = db_->run([account](Store &store) { return stateOf(store, account).reviewCursor; });
    const QString cursor = co_await stored;
    alive.check();
    const auto fetch = [this](QString from) { return api_->reviewLog(std::move(from), reviewLogPageSize); };
    const auto read = [account](const Json &answer) {
        protocol::ReviewLogPage page = fromServer([&] { return protocol::decodeReviewLogPage(answer); });
        return PulledPage([account, reviews = std::move(page.reviews), removed = std::move(page.removed)](
                              Store &store, const QString &next) {
            store.storeServerReviews(account, reviews);
            store.removeReviews(account, removed);
            // One of this device's own, taken back by an undo whose answer never came: the
            // server will not store it any more, so nothing of it is left to send or to keep.
            for (const QString &operationId : removed)
                store.deleteReviewOp(account, operationId);
            SyncStateRow state = stateOf(store, account);
            state.reviewCursor = next;
            store.upsertSyncState(state);
        });
    };
    try {
        auto pulled = _pullPages(cursor, fetch, read);
        co_await pulled;
    } catch (const ApiException &error) {
        // A server from before the review log has none to give; the rest of the run stands.
        if (error.statusCode() != 404)
            throw;
    }
}

QCoro::Task<> SyncEngine::_pullPages(QString cursor, std::function<QCoro::Task<Json>(QString)> fetch,
                                     std::function<PulledPage(const Json &)> read)
{
    const auto alive = lifetime_.watch();
    auto first = fetch(cursor);
    Json answer = co_await first;
    for (;;) {
        alive.check();
        const protocol::PageEnd end = fromServer([&] { return protocol::readPageEnd(answer); });
        // Asking again from the same place would bring the same page for ever.
        if (end.hasMore && (!end.nextCursor || *end.nextCursor == cursor))
            throw FormatFailure(QStringLiteral("the pull cursor did not advance"));
        if (end.nextCursor)
            cursor = *end.nextCursor;
        // The next page travels while this one is decoded and stored. Should storing fail,
        // the run fails and that page is asked for again next time, from the stored cursor.
        std::optional<QCoro::Task<Json>> next;
        if (end.hasMore)
            next.emplace(fetch(cursor));
        const PulledPage store = read(answer);
        // The page and its cursor commit together, or not at all.
        auto applied = db_->transaction([store, cursor](Store &db) { store(db, cursor); });
        co_await applied;
        if (!next)
            co_return;
        answer = co_await *next;
    }
}

} // namespace mnemara
