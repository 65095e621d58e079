#pragma once

#include "platform/lifetime.h"
#include "protocol/push.h"
#include "records/rows.h"
#include "json/json.h"

#include <QCoroTask>
#include <QFuture>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace mnemara {

class ApiClient;
class AppDatabase;
class Clock;
class Store;

// Brings one account's local store and the server into agreement. A run pushes the outbox
// of deck and card changes, then the recorded reviews, then pulls the server's changes
// since the last cursor, then the account's review log since its own cursor (every
// device's reviews, for the statistics). Runs never overlap: each waits for the one before it.
class SyncEngine {
public:
    // A run sends at most this many passes of at most `pushBatchSize` operations, so that
    // reviews and the server's changes are not held back behind a long outbox.
    static constexpr int maxPushPasses = 8;
    static constexpr int pushBatchSize = 500;
    static constexpr int maxDependenciesSent = 50;
    static constexpr int maxReviewSubmissions = 3;
    static constexpr int reviewConflictLimit = 5;
    static constexpr int pullPageSize = 200;
    static constexpr int reviewLogPageSize = 1000;

    SyncEngine(std::shared_ptr<ApiClient> api, std::shared_ptr<AppDatabase> db, std::shared_ptr<const Clock> clock);

    // How a run ended. `moreToSend`: the pass limit cut the push short after a pass that
    // made progress, so another run can go on at once.
    enum class RunEnd { settled, moreToSend };

    // Completes when this run ends; fails with the run's failure.
    QCoro::Task<RunEnd> sync(QString account);
    // Completes once no run is in progress, including runs that start while it waits.
    QCoro::Task<> idle();

    // Hears a pull of more than a page as it goes, when the server says how many card changes
    // it holds: the card changes pulled so far and of how many (never fewer than pulled),
    // then (0, 0) once that pull is over, however it ended (the run may go on with the
    // review log). On the thread the runs are awaited on.
    using PullProgress = std::function<void(std::int64_t pulled, std::int64_t total)>;
    void setPullProgress(PullProgress listener) { pullProgress_ = std::move(listener); }

    // How an undo of a rating ended. Only `undone` changed anything.
    enum class ReviewUndo {
        undone,
        // The card's schedule changed since the rating (another device reviewed it).
        changedSince,
        cardDeleted,
        // The review's operation is gone while its history stays: nothing to take back here.
        unknown,
    };
    // Takes back the review `operationId` of `account`: the card gets back the schedule it
    // had and `earlierDue`, and the review leaves the outbox and the history. A review never
    // sent is undone here alone, in one transaction, and is never sent afterwards (also by a
    // run that already read it); one that was sent is taken back by the server first (its
    // answer is the card), and one on its way is undone once its answer is in; one the server
    // already took back (an undo whose answer was lost, as the review log said) counts as
    // undone. Fails with the server call's failure (the review then stays as it was, and is
    // sent as usual).
    QCoro::Task<ReviewUndo> undoReview(QString account, QString operationId, QString earlierDue);

private:
    static protocol::PushOperation _operationOf(const OutboxRow &row, std::int64_t baseVersion);
    QCoro::Task<RunEnd> _run(QString account);
    QCoro::Task<RunEnd> _push(QString account);
    QCoro::Task<> _pushReviews(QString account);
    QCoro::Task<> _pull(QString account);
    QCoro::Task<> _pullReviews(QString account);
    // A page read from the server, to be stored with the cursor that follows it (in one
    // transaction).
    using PulledPage = std::function<void(Store &, const QString &cursor)>;
    // Reads pages from `cursor` until the last, decoding and storing each while the next
    // one travels.
    QCoro::Task<> _pullPages(QString cursor, std::function<QCoro::Task<Json>(QString)> fetch,
                             std::function<PulledPage(const Json &)> read);
    struct Sent {
        OutboxRow row;
        Json operation;
    };
    // The next pass: at most `pushBatchSize` operations, none of `blocked`, none of
    // `inFlight` (a pass not answered yet) nor anything that must wait for its answer.
    QCoro::Task<std::vector<Sent>> _nextPass(QString account, QSet<QString> blocked, QSet<QString> inFlight);
    // A pass and the server's answer to it.
    struct Answered {
        std::vector<Sent> sent;
        std::vector<protocol::PushResult> results;
    };
    // What storing an answered pass left: the operations that made no progress, and
    // whether any other did.
    struct Stored {
        QSet<QString> stalled;
        bool progress = false;
    };
    // Applies a pass's results in one transaction.
    QCoro::Task<Stored> _storePass(QString account, Answered pass);
    // Sends operations in one push; one the server finds too large (413) goes again as two
    // halves, in order. The results of every half, read for `account`.
    QCoro::Task<std::vector<protocol::PushResult>> _sendPush(QString account, Json ops);
    // Applies one result inside the pass's transaction; true when the operation made progress.
    static bool _applyPushResult(Store &store, const QString &account, const OutboxRow &row,
                                 const protocol::PushResult &result, const QString &now);
    QCoro::Task<> _submitReview(QString account, ReviewOpRow op);
    class Sending;
    // The server's part of an undo: the review reverted there, then here.
    QCoro::Task<ReviewUndo> _revertReview(QString account, ReviewOpRow op);
    QCoro::Task<std::optional<std::int64_t>> _authoritativeCardVersion(QString cardId);
    QCoro::Task<> _setReviewStatus(QString account, QString operationId, QString status,
                                   std::optional<std::int64_t> attempts);
    QCoro::Task<> _finishRun(QString account, bool succeeded);
    QString _now() const;

    std::shared_ptr<ApiClient> api_;
    std::shared_ptr<AppDatabase> db_;
    std::shared_ptr<const Clock> clock_;
    PullProgress pullProgress_;
    QFuture<void> tail_;
    // The review being submitted, finished when its answer is stored; and the reviews undone
    // (or being undone) here, which no run sends any more.
    QString sending_;
    QFuture<void> sent_;
    QSet<QString> withdrawn_;
    Lifetime lifetime_; // last: gone before the members a resumed task could touch
};

} // namespace mnemara
