#include "db/db_worker.h"

namespace mnemara {

DbWorker::DbWorker() : context_(new QObject)
{
    thread_.setObjectName(QStringLiteral("mnemara-db"));
    context_->moveToThread(&thread_);
    thread_.start();
}

DbWorker::~DbWorker()
{
    post([] { QThread::currentThread()->quit(); });
    thread_.wait();
    delete context_;
}

void DbWorker::post(std::function<void()> job)
{
    // Events posted to one thread are delivered in order, which keeps the jobs in order.
    QMetaObject::invokeMethod(context_, std::move(job), Qt::QueuedConnection);
}

} // namespace mnemara
