#pragma once

#include "state/review_session.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace mnemara {



// The review screen's keyboard and its reveal and rating steps. Space and Enter reveal
// the current card; 1 to 4 (main row or keypad) rate a revealed one. Anything else, and
// those keys when they do not apply, is left for the rest of the interface.
class ReviewKeys : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(mnemara::ReviewSession *session READ session WRITE setSession NOTIFY sessionChanged)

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

    using QObject::QObject;

    ReviewSession *session() const { return session_; }
    void setSession(ReviewSession *session);

    // True when the key was used; false lets it pass on.
    Q_INVOKABLE bool handleKey(int key, bool autoRepeat);
    // The same steps for buttons and clicks; each says whether it happened.
    Q_INVOKABLE bool reveal();
    Q_INVOKABLE bool rate(int rating);

Q_SIGNALS:
    void sessionChanged();
    // A reveal or a rating is about to happen (the screen plays the click when sounds are on).
    void acted();

private:
    QPointer<ReviewSession> session_;
};

} // namespace mnemara
