#pragma once

#include "db/db_worker.h"
#include "db/store.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QSet>

#include <memory>

namespace mnemara {

class LazyConnection;

// The local database. One connection, owned by a worker thread, runs statements one at a
// time in the order issued; callers on the UI thread await the results. A unit of work
// (`run`) or a transaction holds the worker until it ends, so nothing interleaves with it.
class AppDatabase : public QObject {
    Q_OBJECT

public:
    explicit AppDatabase(std::unique_ptr<LazyConnection> connection, QObject *parent = nullptr);
    ~AppDatabase() override;

    // Runs `work(Store&)` on the worker and resumes the caller with its result or error.
    template <typename Work>
    QCoro::Task<std::invoke_result_t<Work, Store &>> run(Work work);

    // Like run, inside one transaction: everything commits together or nothing does.
    template <typename Work>
    QCoro::Task<std::invoke_result_t<Work, Store &>> transaction(Work work)
    {
        return run([work = std::move(work)](Store &store) mutable {
            return store.transaction([&] { return work(store); });
        });
    }

    QCoro::Task<int> schemaVersion();
    QCoro::Task<> rebuildSearchIndex();

Q_SIGNALS:
    // Tables changed by a committed write, delivered on the UI thread.
    void tablesChanged(const QSet<QString> &tables);

private:
    std::unique_ptr<Store> store_;
    std::unique_ptr<DbWorker> worker_;
};

template <typename Work>
QCoro::Task<std::invoke_result_t<Work, Store &>> AppDatabase::run(Work work)
{
    using Result = std::invoke_result_t<Work, Store &>;
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    promise->start();
    worker_->post([store = store_.get(), promise, work = std::move(work)]() mutable {
        try {
            if constexpr (std::is_void_v<Result>)
                work(*store);
            else
                promise->addResult(work(*store));
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    // Awaiting a named future (not a temporary) sidesteps a GCC 12 coroutine bug.
    if constexpr (std::is_void_v<Result>)
        co_await future;
    else
        co_return co_await future;
}

} // namespace mnemara
