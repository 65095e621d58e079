/*
 * Takes key presses at the window and turns them into reveal and rating steps of the session.
 * eventFilter tests window, scope and focus, handleKey gathers the session's state for decide,
 * which has no side effects, and reveal or rate carries the step out. These two check the state
 * again because buttons call them directly. The result travels back to the filter, where true
 * keeps the key from reaching an item.
 */
#include "ui/review/review_keys.h"

#include "state/review_session.h"

#include <QKeyEvent>
#include <QQuickWindow>

namespace mnemara {

ReviewKeys::ReviewKeys(QObject *parent) : QObject(parent), window_(this) {}

ReviewKeys::~ReviewKeys() = default;

ReviewKeys::Decision ReviewKeys::decide(int key, bool autoRepeat, bool active, bool done, bool hasCard, bool revealed)
{
    if (autoRepeat || !active || done || !hasCard)
        return {};
    switch (key) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return revealed ? Decision{} : Decision{Action::Reveal, 0};
    case Qt::Key_1:
    case Qt::Key_2:
    case Qt::Key_3:
    case Qt::Key_4:
        // The digit key codes are consecutive, so Key_3 minus Key_0 gives rating 3.
        return revealed ? Decision{Action::Rate, key - Qt::Key_0} : Decision{};
    default:
        return {};
    }
}

void ReviewKeys::setSession(ReviewSession *session)
{
    if (session == session_)
        return;
    session_ = session;
    Q_EMIT sessionChanged();
}

void ReviewKeys::setScope(QQuickItem *scope)
{
    if (scope == scope_)
        return;
    scope_ = scope;
    window_.follow(scope);
    Q_EMIT scopeChanged();
}

bool ReviewKeys::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || watched != window_.window() || !scope_ || !scope_->isVisible())
        return false;
    QQuickItem *focus = window_.window()->activeFocusItem();
    // isAncestorOf does not count an item as its own ancestor, so focus on the scope itself is
    // compared separately.
    if (!focus || (focus != scope_ && !scope_->isAncestorOf(focus)))
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    const bool activation = key->key() == Qt::Key_Space || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    // A button reached with the keyboard keeps Space, which presses it (Enter does not
    // press a button, so it stays with the review).
    if (key->key() == Qt::Key_Space && focus->inherits("QQuickAbstractButton") && focus->property("visualFocus").toBool())
        return false;
    // A held key acts once: its repeats reach nothing, not even a button after the reveal.
    if (key->isAutoRepeat())
        return activation || (key->key() >= Qt::Key_1 && key->key() <= Qt::Key_4);
    // Repeats have returned above, so this is a first press. A false result hands the key on to
    // the focused item.
    return handleKey(key->key(), false);
}

bool ReviewKeys::handleKey(int key, bool autoRepeat)
{
    if (!session_)
        return false;
    const Decision decision = decide(key, autoRepeat, session_->active(), session_->done(),
                                     session_->hasCurrentCard(), session_->revealed());
    switch (decision.action) {
    case Action::Reveal: return reveal();
    case Action::Rate: return rate(decision.rating);
    case Action::None: return false;
    }
    return false;
}

bool ReviewKeys::reveal()
{
    if (!session_ || !session_->hasCurrentCard() || session_->revealed())
        return false;
    // Emitted after the checks, so it announces only a step that follows, and before the session
    // changes.
    Q_EMIT acted();
    session_->reveal();
    return true;
}

bool ReviewKeys::rate(int rating)
{
    // ratingInProgress keeps a second rating from starting while one is still being handled.
    // decide does not look at it, so a digit pressed meanwhile is refused here and passes on as
    // unused.
    if (!session_ || !session_->revealed() || session_->ratingInProgress() || rating < 1 || rating > 4)
        return false;
    Q_EMIT acted();
    session_->rateCard(rating);
    return true;
}

} // namespace mnemara
