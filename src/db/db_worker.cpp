#include "db/db_worker.h"

#include <QCoreApplication>

namespace mnemara {

DbWorker::DbWorker() : context_(new QObject)
{
    thread_.setObjectName(QStringLiteral("mnemara-db"));
    context_->moveToThread(&thread_);
    thread_.start();
}

DbWorker::~DbWorker()
{
    // Let the jobs already posted finish (a write issued just before closing must land),
    // then stop. Without an application object events are no longer delivered, so the
    // thread is simply told to stop.
    if (QCoreApplication::instance())
        post([] { QThread::currentThread()->quit(); });
    else
        thread_.quit();
    thread_.wait();
    delete context_;
}

void DbWorker::post(std::function<void()> job)
{
    // Events posted to one thread are delivered in order, which keeps the jobs in order.
    QMetaObject::invokeMethod(context_, std::move(job), Qt::QueuedConnection);
}

} // namespace mnemara
