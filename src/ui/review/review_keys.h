#pragma once

#include "state/review_session.h"
#include "ui/controls/window_filter.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace mnemara {

// The review screen's keyboard and its reveal and rating steps. Space and Enter reveal
// the current card; 1 to 4 (main row or keypad) rate a revealed one. Anything else, and
// a first press of those keys when it does not apply, is left for the rest of the
// interface.
//
// The keys are read from the window before any item sees them, whenever the keyboard
// focus is anywhere inside `scope` and the scope is shown, so they never depend on what
// was clicked last; only a button reached with the keyboard (Tab) keeps Space, which
// presses it. Repeats of these keys go nowhere.
class ReviewKeys : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(mnemara::ReviewSession *session READ session WRITE setSession NOTIFY sessionChanged)
    Q_PROPERTY(QQuickItem *scope READ scope WRITE setScope NOTIFY scopeChanged)

public:
    enum class Action { None, Reveal, Rate };
    Q_ENUM(Action)

    struct Decision {
        Action action = Action::None;
        int rating = 0;
        bool operator==(const Decision &) const = default;
    };

    // What a key press does in a session of this shape.
    static Decision decide(int key, bool autoRepeat, bool active, bool done, bool hasCard, bool revealed);

    explicit ReviewKeys(QObject *parent = nullptr);
    ~ReviewKeys() override;

    ReviewSession *session() const { return session_; }
    void setSession(ReviewSession *session);
    QQuickItem *scope() const { return scope_; }
    void setScope(QQuickItem *scope);

    // True when the key was used; false lets it pass on.
    Q_INVOKABLE bool handleKey(int key, bool autoRepeat);
    // The same steps for buttons and clicks; each says whether it happened.
    Q_INVOKABLE bool reveal();
    Q_INVOKABLE bool rate(int rating);

Q_SIGNALS:
    void sessionChanged();
    void scopeChanged();
    // A reveal or a rating is about to happen (the screen plays the click when sounds are on).
    void acted();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<ReviewSession> session_;
    QPointer<QQuickItem> scope_;
    WindowFilter window_;
};

} // namespace mnemara
