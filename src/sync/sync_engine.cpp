#include "sync/sync_engine.h"

#include "api/api_client.h"
#include "domain/timestamps.h"
#include "db/app_database.h"
#include "platform/clock.h"
#include "records/operation_words.h"
#include "sync/lost_edits.h"
#include "sync/server_changes.h"
#include "sync/snapshots.h"

#include <QCoroFuture>
#include <QPromise>

namespace mnemara {

namespace {

SyncStateRow stateOf(Store &store, const QString &account)
{
    return store.syncState(account).value_or(SyncStateRow{.accountId = account});
}

// The first open operation of each entity whose dependencies have all left the outbox.
QStringList pushCandidates(Store &store, const QString &account, const QSet<QString> &blocked)
{
    const std::vector<OutboxRow> open = store.pendingOutbox(account, SyncEngine::pushBatchSize);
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
        if (blocked.contains(row.operationId))
            continue;
        const QStringList dependencies = decodeDependencies(row.dependenciesJson);
        const bool waiting = std::any_of(dependencies.begin(), dependencies.end(),
                                         [&](const QString &id) { return outboxIds.contains(id); });
        if (!waiting)
            candidates.append(row.operationId);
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

// A JSON array member, moved out of its object; absent or null reads as empty, anything
// else but an array is a malformed answer.
Json takeArray(Json &object, const char *name)
{
    const auto it = object.find(name);
    if (it == object.end() || it->is_null())
        return Json::array();
    if (!it->is_array())
        throw FormatFailure(QStringLiteral("\"%1\" is not an array").arg(QLatin1String(name)));
    return std::move(*it);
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

Json SyncEngine::_toOperationJson(const OutboxRow &row, std::int64_t baseVersion)
{
    Json dependencies = Json::array();
    for (const QString &id : decodeDependencies(row.dependenciesJson).mid(0, maxDependenciesSent))
        dependencies.push_back(toStd(id));
    Json op = Json::object();
    op["operation_id"] = toStd(row.operationId);
    op["device_id"] = toStd(row.deviceId);
    op["client_sequence"] = row.clientSequence;
    op["dependencies"] = std::move(dependencies);
    op["entity_type"] = toStd(row.entityType);
    op["entity_id"] = toStd(row.entityId);
    op["action"] = toStd(row.action);
    op["base_version"] = baseVersion;
    const bool knownType = row.entityType == entity_kinds::card || row.entityType == entity_kinds::deck;
    if (row.action == entity_kinds::upsert && row.payloadJson && knownType) {
        const auto payload = parseJson(*row.payloadJson);
        if (payload)
            op[toStd(row.entityType)] = *payload;
    }
    return op;
}

QCoro::Task<std::vector<SyncEngine::Sent>> SyncEngine::_nextPass(QString account, QSet<QString> blocked)
{
    // One transaction: the attempt counts of a whole pass are one commit.
    auto pass = db_->transaction([account, blocked](Store &store) {
        std::vector<Sent> sent;
        const QStringList candidates = pushCandidates(store, account, blocked);
        if (candidates.isEmpty())
            return sent;
        store.markOutboxSendAttempt(account, candidates);
        for (const QString &id : candidates) {
            // An operation deleted meanwhile is not sent.
            if (auto row = store.outboxById(account, id))
                sent.push_back({*row, _toOperationJson(*row, resolveBaseVersion(store, *row))});
        }
        return sent;
    });
    co_return co_await pass;
}

QCoro::Task<SyncEngine::RunEnd> SyncEngine::_push(QString account)
{
    const auto alive = lifetime_.watch();
    QSet<QString> blocked;
    for (int pass = 0; pass < maxPushPasses; ++pass) {
        auto next = _nextPass(account, blocked);
        const std::vector<Sent> sent = co_await next;
        alive.check();
        if (sent.empty())
            co_return RunEnd::settled;
        Json ops = Json::array();
        for (const Sent &entry : sent)
            ops.push_back(entry.operation);
        auto request = _sendPush(std::move(ops));
        Json answer = co_await request;
        alive.check();

        // The results of a pass are applied together: one commit instead of one per
        // operation. Each result's own steps stay atomic; if the pass fails, its
        // operations stay in the outbox and are sent again (the server answers "duplicate").
        std::vector<std::pair<OutboxRow, Json>> matched;
        for (const Json &result : takeArray(answer, "results")) {
            const auto id = textMember(result, "operation_id");
            const auto row = std::find_if(sent.begin(), sent.end(),
                                          [&](const Sent &entry) { return id && entry.row.operationId == *id; });
            if (row != sent.end())  // results for operations not in this request are ignored
                matched.emplace_back(row->row, result);
        }
        const QString now = _now();
        auto applied = db_->transaction([account, matched, now](Store &store) {
            QStringList stalled;
            for (const auto &[row, result] : matched)
                if (!_applyPushResult(store, account, row, result, now))
                    stalled.append(row.operationId);
            return stalled;
        });
        const QStringList stalled = co_await applied;
        alive.check();
        // Operations that made no progress are not sent again in this run.
        for (const QString &id : stalled)
            blocked.insert(id);
        if (std::size_t(stalled.size()) == matched.size())
            co_return RunEnd::settled;
    }
    co_return RunEnd::moreToSend;
}

QCoro::Task<Json> SyncEngine::_sendPush(Json ops)
{
    const auto alive = lifetime_.watch();
    try {
        auto request = api_->syncPush(ops);
        co_return co_await request;
    } catch (const ApiException &error) {
        if (error.statusCode() != 413 || ops.size() < 2)
            throw;
    }
    // Too large: no co_await inside the handler, so the halves go from here.
    alive.check();
    const auto middle = ops.begin() + std::ptrdiff_t(ops.size() / 2);
    Json results = Json::array();
    for (Json half : {Json(ops.begin(), middle), Json(middle, ops.end())}) {
        auto sent = _sendPush(std::move(half));
        Json answer = co_await sent;
        alive.check();
        for (Json &result : takeArray(answer, "results"))
            results.push_back(std::move(result));
    }
    co_return Json{{"results", std::move(results)}};
}

bool SyncEngine::_applyPushResult(Store &store, const QString &account, const OutboxRow &row, const Json &result,
                                  const QString &now)
{
    const QString status = textMember(result, "status").value_or(QString());
    const std::optional<QString> error = textMember(result, "error");
    if (status == push_status::accepted || status == push_status::duplicate) {
        store.deleteOutbox(account, row.operationId);
        server_changes::applySnapshots(store, account, result, now);
        server_changes::adoptResultVersion(store, account, result);
        return true;
    }
    if (status == push_status::conflict) {
        if (lost_edits::keepLosingEdit(store, row, result, now) == lost_edits::Outcome::resend) {
            server_changes::applySnapshots(store, account, result, now);
            return true;
        }
        // The server's state wins (a local edit it replaces was kept); operations that
        // waited on this one are released.
        store.deleteOutbox(account, row.operationId);
        server_changes::applySnapshots(store, account, result, now);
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

QCoro::Task<> SyncEngine::_submitReview(QString account, ReviewOpRow op)
{
    const auto alive = lifetime_.watch();
    auto localCard = db_->run([account, cardId = op.cardId](Store &store) { return store.cardById(account, cardId); });
    const std::optional<CardRow> card = co_await localCard;
    alive.check();
    std::int64_t version = card ? card->version : op.baseCardVersion;
    std::int64_t attempts = op.attempts;

    for (int attempt = 0; attempt < maxReviewSubmissions; ++attempt) {
        std::optional<ApiException> refused;
        Json answer;
        try {
            auto request = api_->submitReview(op.cardId, version, op.deviceId, op.operationId, int(op.rating),
                                              op.reviewedAt);
            answer = co_await request;
        } catch (const ApiException &error) {
            refused = error;
        }
        alive.check();
        if (!refused) {
            const QString now = _now();
            auto accepted = db_->transaction([account, op, answer, now](Store &store) {
                store.updateReviewOpStatus(account, op.operationId, op_status::accepted);
                const auto it = answer.find("card");
                if (it != answer.end() && it->is_object())
                    server_changes::applyServerCard(store, cardFromJson(account, *it), now);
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
    QString cursor = co_await stored;
    alive.check();
    auto first = api_->syncPull(cursor, pullPageSize);
    Json page = co_await first;
    for (;;) {
        alive.check();
        const std::optional<QString> nextCursor = textMember(page, "next_cursor");
        const auto hasMore = page.find("has_more");
        const bool more = hasMore != page.end() && hasMore->is_boolean() && hasMore->get<bool>();
        // Asking again from the same place would bring the same page for ever.
        if (more && (!nextCursor || *nextCursor == cursor))
            throw FormatFailure(QStringLiteral("the pull cursor did not advance"));
        if (nextCursor)
            cursor = *nextCursor;
        Json changes = takeArray(page, "changes");
        const QString now = _now();
        // The page's changes and its cursor commit together, or not at all.
        auto applied = db_->transaction([account, changes = std::move(changes), nextCursor, now](Store &store) {
            for (const Json &change : changes)
                server_changes::applyChange(store, account, change, now);
            SyncStateRow state = stateOf(store, account);
            if (nextCursor)
                state.cursor = *nextCursor;
            store.upsertSyncState(state);
        });
        if (!more) {
            co_await applied;
            co_return;
        }
        // The next page travels while this one is stored. Should storing fail, the run
        // fails and that page is asked for again next time, from the stored cursor.
        auto next = api_->syncPull(cursor, pullPageSize);
        co_await applied;
        page = co_await next;
    }
}

} // namespace mnemara
