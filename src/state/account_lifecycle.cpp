#include "state/account_lifecycle.h"

#include "platform/detached.h"
#include "state/auth_state.h"
#include "state/product_state.h"
#include "state/settings_state.h"
#include "state/theme_state.h"

#include <QTimer>

namespace mnemara {

AccountLifecycle::AccountLifecycle(Parts parts, QObject *parent) : QObject(parent), parts_(parts)
{
    connect(parts_.auth, &AuthState::changed, this, &AccountLifecycle::_follow);
}

AccountLifecycle::~AccountLifecycle() = default;

void AccountLifecycle::begin()
{
    _follow();
}

void AccountLifecycle::_follow()
{
    if (ended_ || signingOut_)
        return;
    const auto &active = parts_.product->accountId();
    if (!parts_.auth->signedIn()) {
        if (active)
            parts_.product->deactivate();
        return;
    }
    if (active == parts_.auth->userId() || activationQueued_)
        return;
    // The window shows the signed-in layout first; the account's work starts on the next
    // turn of the event loop.
    activationQueued_ = true;
    QTimer::singleShot(0, this, &AccountLifecycle::_activate);
}

void AccountLifecycle::_activate()
{
    activationQueued_ = false;
    if (ended_ || signingOut_ || !parts_.auth->signedIn())
        return;
    const QString userId = parts_.auth->userId();
    if (userId.isEmpty() || parts_.product->accountId() == userId)
        return;
    // Started one after the other; each finishes on its own.
    runDetached(parts_.product->activate(userId));
    runDetached(parts_.settings->applyUser(parts_.auth->user()));
    runDetached(parts_.appearance->applyUser(parts_.auth->user()));
}

void AccountLifecycle::requestSignOut()
{
    if (!signingOut_ && !ended_)
        runDetached(_requestSignOut());
}

QCoro::Task<> AccountLifecycle::_requestSignOut()
{
    const auto alive = lifetime_.watch();
    auto counting = parts_.product->unsyncedChangesCount();
    const std::int64_t unsynced = co_await counting;
    alive.check();
    if (unsynced > 0)
        Q_EMIT signOutNeedsConfirmation(unsynced);
    else
        signOut();
}

void AccountLifecycle::signOut()
{
    if (!signingOut_ && !ended_)
        runDetached(_signOut());
}

QCoro::Task<> AccountLifecycle::_signOut()
{
    const auto alive = lifetime_.watch();
    // Busy from the first click: the wipe waits for a running sync, which can take a while.
    _setSigningOut(true);
    bool done = false;
    try {
        auto wiping = parts_.product->wipeLocalData();
        co_await wiping;
        alive.check();
        auto leaving = parts_.auth->signOut();
        co_await leaving;
        done = true;
    } catch (const ObjectGone &) {
        throw;
    } catch (...) {
        done = false;
    }
    alive.check();
    _setSigningOut(false);
    if (done) {
        Q_EMIT signedOut();
        co_return;
    }
    // A failed wipe left the account as it was; a token removal that failed after the wipe
    // leaves the (now empty) account usable, so a second attempt can finish it.
    _follow();
    Q_EMIT signOutFailed();
}

void AccountLifecycle::_setSigningOut(bool on)
{
    if (on == signingOut_)
        return;
    signingOut_ = on;
    Q_EMIT signingOutChanged();
}

void AccountLifecycle::end()
{
    ended_ = true;
    parts_.product->dispose();
}

} // namespace mnemara
