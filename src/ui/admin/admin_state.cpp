/*
 * Loads the administration data through an AdminApi, acts on users and publishes the outcome as Qt
 * properties. Requests run as coroutines inside _guard, which counts them as busy, turns
 * exceptions into the error or forbidden state and yields whether the work succeeded. The body
 * handed to _guard stores the answer and announces it. Actions on a user go through _changeUser,
 * which reloads the users page and the audit log after a success. Separate generation counters for
 * users, audit and selection decide whose answer still counts when requests overlap.
 */
#include "ui/admin/admin_state.h"

#include "api/admin_api.h"
#include "api/api_errors.h"
#include "platform/detached.h"

#include <algorithm>

namespace mnemara {

AdminState::AdminState(std::shared_ptr<AdminApi> api, QObject *parent) : QObject(parent), api_(std::move(api)) {}

AdminState::~AdminState() = default;

// Raises a flag and cancels nothing: a request under way still runs to its answer, but _guard then
// yields false without a signal. A call started later is refused before its body runs.
void AdminState::dispose()
{
    disposed_ = true;
}

// ---- the guard ----

QCoro::Task<bool> AdminState::_guard(Call call)
{
    if (disposed_)
        co_return false;
    const auto alive = lifetime_.watch();
    // running_ counts overlapping calls, so busy is announced only on the step from 0 to 1 here
    // and from 1 to 0 below. A users request made during an audit request goes 1, 2, 1 and
    // announces nothing.
    if (running_++ == 0)
        Q_EMIT busyChanged();
    _setError(QString());
    QString failure;
    bool refused = false;
    try {
        // The callable is a parameter kept in this coroutine's frame until the task ends, so the
        // captures of a coroutine lambda passed in stay valid while it is suspended.
        auto running = call();
        co_await running;
    } catch (const ObjectGone &) {
        throw;
    } catch (const ApiException &error) {
        refused = error.statusCode() == 403;
        // A 403 gets "generic" here as well, only to make the result false: the refused branch
        // below leaves error_ empty.
        failure = error.statusCode() == 409 ? QStringLiteral("conflict") : QStringLiteral("generic");
    } catch (...) {
        failure = QStringLiteral("generic");
    }
    alive.check();
    if (disposed_)
        co_return false;
    if (refused) {
        if (!std::exchange(forbidden_, true))
            Q_EMIT forbiddenChanged();
    } else if (!failure.isEmpty()) {
        _setError(failure);
    }
    if (--running_ == 0)
        Q_EMIT busyChanged();
    co_return failure.isEmpty();
}

void AdminState::_setError(QString error)
{
    _set(error_, std::move(error), &AdminState::errorChanged);
}

void AdminState::dismissError()
{
    _setError(QString());
}

void AdminState::_setSelected(AdminUser user)
{
    _set(selected_, std::move(user), &AdminState::selectedChanged);
}

// ---- loading ----

void AdminState::loadAll()
{
    runDetached(_loadAll());
}

// The three results are ignored, so a failed load does not keep the next one from starting. The
// check after each await comes before the next use of this object.
QCoro::Task<> AdminState::_loadAll()
{
    const auto alive = lifetime_.watch();
    auto stats = loadStats();
    co_await stats;
    alive.check();
    auto users = loadUsers();
    co_await users;
    alive.check();
    auto audit = loadAudit(true);
    co_await audit;
}

QCoro::Task<bool> AdminState::loadStats()
{
    auto guarded = _guard([this]() -> QCoro::Task<> {
        const auto alive = lifetime_.watch();
        auto asking = api_->adminStats();
        const Json answer = co_await asking;
        alive.check();
        stats_ = AdminStats::fromJson(answer);
        if (!disposed_)
            Q_EMIT statsChanged();
    });
    co_return co_await guarded;
}

QCoro::Task<bool> AdminState::loadUsers(std::optional<QString> query, std::optional<qint64> toSkip)
{
    // The page asked for becomes the current one only with its answer: after a failure
    // the next "Next page" asks for the same page again instead of skipping one. While an
    // answer is on its way, further steps start from the page asked for.
    const ListPage base = pending_.value_or(ListPage{query_, skip_});
    const QString wantedQuery = query ? query->trimmed() : base.query;
    // A new filter starts at 0, otherwise the base page is kept. An explicit skip overrides both
    // and is clamped, so -20 becomes 0.
    qint64 wantedSkip = query ? 0 : base.skip;
    if (toSkip)
        wantedSkip = std::max<qint64>(*toSkip, 0);
    // Further steps count from here before any answer comes. With skip_ 0, total_ 120 and pages of
    // 50, two quick nextPage calls ask for 50 and then 100; a third does nothing, as 100 + 50 is
    // not below 120.
    pending_ = ListPage{wantedQuery, wantedSkip};
    if (!disposed_)
        Q_EMIT pageChanged();
    const int generation = ++listGeneration_;
    auto guarded = _guard([this, generation, wantedQuery, wantedSkip]() -> QCoro::Task<> {
        const auto alive = lifetime_.watch();
        auto asking = api_->adminUsers(wantedQuery.isEmpty() ? std::nullopt : std::optional(wantedQuery), wantedSkip);
        const Json answer = co_await asking;
        alive.check();
        // An answer to an older request (two quick "Next page") is not shown.
        if (generation != listGeneration_ || disposed_)
            co_return;
        query_ = wantedQuery;
        skip_ = wantedSkip;
        const auto totalIt = answer.find("total");
        total_ = totalIt != answer.end() && totalIt->is_number() ? truncatedInteger(*totalIt) : 0;
        users_.setUsers(rowsOf<AdminUser>(answer, "users"));
        Q_EMIT pageChanged();
        // The selected user takes its fresh row if the new page contains it; otherwise the
        // selection stays as it was.
        if (selected_.valid())
            if (const auto again = users_.user(selected_.id))
                _setSelected(*again);
    });
    const bool answered = co_await guarded;
    // Only the latest request may clear pending_: an older one that finishes first must leave the
    // newer page as the base for further steps. After a failure skip_ is unchanged, so the base
    // falls back to the page still shown.
    if (generation == listGeneration_ && std::exchange(pending_, std::nullopt) && !disposed_)
        Q_EMIT pageChanged();
    co_return answered;
}

void AdminState::search(const QString &query)
{
    runDetached(loadUsers(query));
}

void AdminState::nextPage()
{
    if (canGoOn())
        runDetached(loadUsers(std::nullopt, _stepBase() + pageSize));
}

void AdminState::prevPage()
{
    if (canGoBack())
        runDetached(loadUsers(std::nullopt, _stepBase() - pageSize));
}

QCoro::Task<bool> AdminState::loadAudit(bool reset)
{
    const int generation = ++auditGeneration_;
    auto guarded = _guard([this, generation, reset]() -> QCoro::Task<> {
        const auto alive = lifetime_.watch();
        // The cursor moves only when an answer is applied. A second "Load more" sent before that
        // therefore asks for the same page, and the generation test drops the first answer.
        auto asking = api_->adminAudit(reset ? QString() : auditCursor_);
        const Json answer = co_await asking;
        alive.check();
        if (generation != auditGeneration_ || disposed_)
            co_return;
        // The shown log is replaced when its first page arrives, not emptied while it
        // travels (the list would flash its skeleton and lose its scroll position).
        if (reset)
            audit_.clear();
        audit_.append(rowsOf<AuditEvent>(answer, "events"));
        auditCursor_ = textMember(answer, "next_cursor").value_or(QString());
        const auto more = answer.find("has_more");
        auditHasMore_ = more != answer.end() && more->is_boolean() && more->get<bool>();
        Q_EMIT auditChanged();
    });
    co_return co_await guarded;
}

void AdminState::loadMoreAudit()
{
    runDetached(loadAudit(false));
}

// ---- selection and actions ----

void AdminState::select(const AdminUser &user)
{
    runDetached(selectUser(user));
}

QCoro::Task<> AdminState::_fetchDetail(QString userId, int generation)
{
    const auto alive = lifetime_.watch();
    auto asking = api_->adminUser(userId);
    const Json answer = co_await asking;
    alive.check();
    if (generation == selectionGeneration_)
        _setSelected(AdminUser::fromJson(answer));
}

QCoro::Task<bool> AdminState::selectUser(AdminUser user)
{
    const int generation = ++selectionGeneration_;
    auto guarded = _guard([this, user, generation]() -> QCoro::Task<> {
        // The row passed in shows at once and the fetched detail replaces it later. An invalid
        // user becomes the selection without any request.
        _setSelected(user);
        if (user.valid()) {
            auto fetching = _fetchDetail(user.id, generation);
            co_await fetching;
        }
    });
    co_return co_await guarded;
}

// Runs the action and then fetches the user again within one guarded call. Advancing the
// generation first drops a detail requested before the change. A selection made while the action
// runs advances it again, so the detail fetched here does not displace the newer choice.
QCoro::Task<bool> AdminState::_mutate(QString userId, Action action)
{
    const int generation = ++selectionGeneration_;
    auto changing = _changeUser([this, userId, action, generation]() -> QCoro::Task<> {
        auto acting = action();
        co_await acting;
        auto fetching = _fetchDetail(userId, generation);
        co_await fetching;
    });
    co_return co_await changing;
}

QCoro::Task<bool> AdminState::_changeUser(Call change)
{
    const auto alive = lifetime_.watch();
    auto guarded = _guard(std::move(change));
    const bool done = co_await guarded;
    alive.check();
    if (done) {
        // Without arguments this asks for the page on its way, or else the one shown, so filter
        // and position survive the action.
        auto reloading = loadUsers();
        co_await reloading;
        alive.check();
        // The change is the newest entry of the audit log.
        auto auditing = loadAudit(true);
        co_await auditing;
    }
    co_return done;
}

// The action's task is made by a plain lambda: a coroutine lambda's captures would die with it.
QCoro::Task<bool> AdminState::ban(QString userId, QString reason)
{
    return _mutate(userId, [api = api_, userId, reason] { return api->adminBan(userId, reason); });
}

QCoro::Task<bool> AdminState::unban(QString userId)
{
    return _mutate(userId, [api = api_, userId] { return api->adminUnban(userId); });
}

QCoro::Task<bool> AdminState::setRole(QString userId, QString role)
{
    return _mutate(userId, [api = api_, userId, role] { return api->adminSetRole(userId, role); });
}

// Does not use _mutate, which would fetch the detail of a user that has just been deleted.
QCoro::Task<bool> AdminState::deleteUser(QString userId)
{
    auto changing = _changeUser([this, userId]() -> QCoro::Task<> {
        const auto gone = lifetime_.watch();
        auto asking = api_->adminDeleteUser(userId);
        co_await asking;
        gone.check();
        // Compared only after the answer, as another user may have been selected while the
        // deletion was under way.
        if (selected_.id == userId) {
            ++selectionGeneration_;  // a detail still on its way is for a deleted user
            _setSelected(AdminUser());
        }
    });
    co_return co_await changing;
}

void AdminState::requestBan(const QString &userId, const QString &reason)
{
    runDetached(ban(userId, reason.trimmed()));
}

void AdminState::requestUnban(const QString &userId)
{
    runDetached(unban(userId));
}

void AdminState::requestRoleChange(const AdminUser &user)
{
    runDetached(setRole(user.id, user.admin() ? QStringLiteral("user") : QStringLiteral("admin")));
}

void AdminState::requestDelete(const QString &userId)
{
    runDetached(deleteUser(userId));
}

} // namespace mnemara
