#pragma once

#include "platform/lifetime.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

namespace mnemara {

class AuthState;
class ProductState;
class SettingsState;
class ThemeState;

// The signed-in account's life, in one order:
//
// 1. Sign-in (a verified code, or a session restored at start): once the window has had a
//    turn of the event loop to show, the product state follows the account (decks, counts,
//    a sync) and the user's record reaches the settings and the appearance.
// 2. Sign-out: the changes not yet on the server are counted (a confirmation is asked for
//    when there are any); then the account's local rows are wiped (after a running sync),
//    and only then are the tokens removed. A failed wipe leaves everything as it was; a
//    failed token removal leaves the now empty account active, so that a second attempt
//    can finish it.
// 3. Teardown (after the window is gone): the product state stops; nothing it started runs
//    or is announced afterwards.
//
// A session that ends otherwise (refused by the server, another account signed in) ends
// the product state's account as soon as the sign-in state says so.
class AccountLifecycle : public QObject {
    Q_OBJECT

public:
    struct Parts {
        AuthState *auth = nullptr;
        ProductState *product = nullptr;
        SettingsState *settings = nullptr;
        ThemeState *appearance = nullptr;
    };

    explicit AccountLifecycle(Parts parts, QObject *parent = nullptr);
    ~AccountLifecycle() override;

    // Step 1 for a session restored before the window was loaded; later sign-ins follow on
    // their own.
    void begin();
    // Step 2: asks for confirmation (signOutNeedsConfirmation) or signs out at once.
    void requestSignOut();
    // Step 2 without asking.
    void signOut();
    bool signingOut() const { return signingOut_; }
    // Step 3.
    void end();

Q_SIGNALS:
    void signingOutChanged();
    void signOutNeedsConfirmation(qint64 count);
    // The account is gone from this device.
    void signedOut();
    // Nothing or only the wipe was done; the account stays usable.
    void signOutFailed();

private:
    // Follows the sign-in state: activates a newly signed-in account, ends one signed out.
    void _follow();
    void _activate();
    QCoro::Task<> _requestSignOut();
    QCoro::Task<> _signOut();
    void _setSigningOut(bool on);

    Parts parts_;
    bool activationQueued_ = false;
    bool signingOut_ = false;
    bool ended_ = false;
    Lifetime lifetime_; // last: gone before the members a resumed task could touch
};

} // namespace mnemara
