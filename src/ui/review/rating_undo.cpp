/*
 * Turns the session's signals into notices: a rating becomes an offer to undo it, and the end of
 * an undo becomes an info or failure notice. The offer's action and the Retry of a failed undo
 * both lead to undo(), which only asks the session; the result comes back through the session's
 * signals. shown_ remembers which notice carries such an action, so that it can be withdrawn once
 * no rating is left.
 */
#include "ui/review/rating_undo.h"

#include "l10n/localization_state.h"
#include "state/review_session.h"
#include "ui/controls/notice_host.h"

namespace mnemara {

namespace {

// Ratings 1 to 3 have their own case; 4 and any other number read as easy. The caller has already
// turned away 0, which stands for no rating.
QString ratingLabel(const AppLocalizations &texts, int rating)
{
    switch (rating) {
    case 1:
        return texts.again();
    case 2:
        return texts.hard();
    case 3:
        return texts.good();
    default:
        return texts.easy();
    }
}

} // namespace

RatingUndo::RatingUndo(ReviewSession *session, NoticeHost *notices, LocalizationState *l10n, QObject *parent)
    : QObject(parent), session_(session), notices_(notices), l10n_(l10n)
{
    if (!session_)
        return;
    connect(session_, &ReviewSession::rated, this, &RatingUndo::_offer);
    connect(session_, &ReviewSession::undoFinished, this, &RatingUndo::_tell);
    connect(session_, &ReviewSession::undoFailed, this, [this] {
        if (!notices_ || !l10n_)
            return;
        const QPointer<LocalizationState> l10n = l10n_;
        notices_->showFailure(
            [l10n] {
                if (!l10n)
                    return std::pair(QString(), QString());
                return std::pair(l10n->catalogue().undoFailed(), l10n->catalogue().retry());
            },
            [this] { undo(); });
        shown_ = notices_->shown();
    });
    // The session ended, restarted or went with its account: an offer or a Retry still
    // showing would act on nothing, or on another session.
    connect(session_, &ReviewSession::undoChanged, this, [this] {
        if (session_ && session_->lastRating() == 0)
            _forget();
    });
}

void RatingUndo::undo()
{
    if (session_)
        session_->undoLast();
}

void RatingUndo::_offer()
{
    if (!session_ || !notices_ || !l10n_ || session_->lastRating() == 0)
        return;
    const int rating = session_->lastRating();
    // The text callback gets its own guarded pointer and a copy of the rating, so it depends
    // neither on this object nor on what the session's last rating has become by the time it runs.
    const QPointer<LocalizationState> l10n = l10n_;
    notices_->showOffer(
        [l10n, rating] {
            if (!l10n)
                return std::pair(QString(), QString());
            const AppLocalizations &texts = l10n->catalogue();
            return std::pair(texts.fill("ratedAs", {{"rating", ratingLabel(texts, rating)}}), texts.undo());
        },
        [this] { undo(); });
    shown_ = notices_->shown();
}

void RatingUndo::_tell(int outcome)
{
    if (!notices_ || !l10n_)
        return;
    const AppLocalizations &texts = l10n_->catalogue();
    switch (ReviewSession::UndoOutcome(outcome)) {
    case ReviewSession::UndoOutcome::undone:
        // Replaces an offer that named the rating just taken back; a screen reader hears it.
        notices_->showInfo(texts.ratingUndone());
        break;
    case ReviewSession::UndoOutcome::changedSince:
        notices_->showFailure(texts.undoReviewedElsewhere());
        break;
    case ReviewSession::UndoOutcome::cardDeleted:
        notices_->showFailure(texts.undoCardDeleted());
        break;
    case ReviewSession::UndoOutcome::unknown:
        return;
    }
    // The notices above carry no action of this object, so _forget() has nothing left to withdraw.
    // The unknown outcome returns earlier and leaves a showing offer tracked.
    shown_ = 0;
}

void RatingUndo::_forget()
{
    // Dismisses only its own notice: if shown_ is 7 and the host has moved on to 8, another notice
    // is up and stays.
    if (notices_ && shown_ != 0 && notices_->shown() == shown_)
        notices_->dismiss();
    shown_ = 0;
}

} // namespace mnemara
