/*
 * Stores secrets in the system keychain through asynchronous QtKeychain jobs, with an in-memory
 * map for values the keychain refused. Reads consult that map first, and a successful write or a
 * removal clears the entry, so both places stay in step.
 */
#include "platform/keychain_secure_store.h"

#include "platform/log.h"

#include <QCoroSignal>
#include <qt6keychain/keychain.h>

namespace mnemara {

namespace {

template <typename JobT>
QCoro::Task<> finish(JobT &job)
{
    // The jobs are locals in the calling coroutine, which reads their result after the wait, so
    // they must not delete themselves.
    job.setAutoDelete(false);
    // Never let qtkeychain fall back to storing secrets in a plain settings file.
    job.setInsecureFallback(false);
    job.start();
    co_await qCoro(&job, &QKeychain::Job::finished);
}

} // namespace

KeychainSecureStore::KeychainSecureStore(QString service) : service_(std::move(service)) {}

QCoro::Task<std::optional<QString>> KeychainSecureStore::read(QString key)
{
    // After a failed write the keychain may still hold an older value, so the one kept in memory
    // wins.
    if (auto it = sessionOnly_.constFind(key); it != sessionOnly_.constEnd())
        co_return *it;
    QKeychain::ReadPasswordJob job(service_);
    job.setKey(key);
    co_await finish(job);
    if (job.error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (job.error() != QKeychain::NoError) {
        qCWarning(lcPlatform) << "keychain read failed:" << job.errorString();
        co_return std::nullopt;
    }
    co_return job.textData();
}

QCoro::Task<> KeychainSecureStore::write(QString key, QString value)
{
    QKeychain::WritePasswordJob job(service_);
    job.setKey(key);
    job.setTextData(value);
    co_await finish(job);
    if (job.error() == QKeychain::NoError) {
        // Without this, an earlier fallback value would keep hiding the one just stored.
        sessionOnly_.remove(key);
    } else {
        qCWarning(lcPlatform) << "keychain write failed, kept for this run only:" << job.errorString();
        sessionOnly_.insert(key, value);
    }
}

QCoro::Task<> KeychainSecureStore::remove(QString key)
{
    sessionOnly_.remove(key);
    QKeychain::DeletePasswordJob job(service_);
    job.setKey(key);
    co_await finish(job);
}

} // namespace mnemara
