#include "ui/review/rating_undo.h"

#include "l10n/localization_state.h"
#include "state/review_session.h"
#include "ui/controls/notice_host.h"

namespace mnemara {

namespace {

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
        if (notices_ && l10n_)
            notices_->showFailure(l10n_->catalogue().undoFailed(), l10n_->catalogue().retry(), [this] { undo(); });
    });
    // The offer was about a session that is over.
    connect(session_, &ReviewSession::ended, this, [this] {
        if (notices_ && offer_ != 0 && notices_->shown() == offer_)
            notices_->dismiss();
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
    const QPointer<LocalizationState> l10n = l10n_;
    notices_->showOffer(
        [l10n, rating] {
            if (!l10n)
                return std::pair(QString(), QString());
            const AppLocalizations &texts = l10n->catalogue();
            return std::pair(texts.fill("ratedAs", {{"rating", ratingLabel(texts, rating)}}), texts.undo());
        },
        [this] { undo(); });
    offer_ = notices_->shown();
}

void RatingUndo::_tell(int outcome)
{
    if (!notices_ || !l10n_)
        return;
    const AppLocalizations &texts = l10n_->catalogue();
    switch (ReviewSession::UndoOutcome(outcome)) {
    case ReviewSession::UndoOutcome::undone:
        // The card is back on screen: an offer still showing named the rating just taken back.
        if (offer_ != 0 && notices_->shown() == offer_)
            notices_->dismiss();
        break;
    case ReviewSession::UndoOutcome::changedSince:
        notices_->showFailure(texts.undoReviewedElsewhere());
        break;
    case ReviewSession::UndoOutcome::cardDeleted:
        notices_->showFailure(texts.undoCardDeleted());
        break;
    case ReviewSession::UndoOutcome::unknown:
        break;
    }
}

} // namespace mnemara
