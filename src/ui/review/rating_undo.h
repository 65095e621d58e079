#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <cstdint>

namespace mnemara {

class LocalizationState;
class NoticeHost;
class ReviewSession;

// Undo of the review session's ratings as the window offers it: after each rating a notice
// names it with an Undo action for a few seconds; `undo` (the action, and Ctrl+Z on the
// review screen) takes back the newest rating of the session still there to undo. A rating
// that cannot be taken back, or an undo that fails, is told in a notice.
class RatingUndo : public QObject {
    Q_OBJECT
    QML_ANONYMOUS

public:
    RatingUndo(ReviewSession *session, NoticeHost *notices, LocalizationState *l10n, QObject *parent = nullptr);

    Q_INVOKABLE void undo();

private:
    void _offer();
    void _tell(int outcome);
    // Takes down what this object said about ratings there is no longer any to undo.
    void _forget();

    QPointer<ReviewSession> session_;
    QPointer<NoticeHost> notices_;
    QPointer<LocalizationState> l10n_;
    // The last notice this object showed (an offer, or a failure with Retry), while it may
    // still show.
    std::uint64_t shown_ = 0;
};

} // namespace mnemara
