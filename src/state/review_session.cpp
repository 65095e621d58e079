/*
 * Leads the user through a queue of due cards: start loads it, reveal opens a card, rate stores
 * the answer and moves on, and undo returns to the card rated last. The position in the queue, the
 * revealed flag and the list of given ratings are shared by these steps, and busy flags keep a
 * rating and an undo from overlapping. Each card's interval previews come first from the local
 * scheduler and are replaced by the server's when they arrive. The wrappers without a result run
 * the same steps detached and report exceptions as signals.
 */
#include "state/review_session.h"

#include "api/api_client.h"
#include "audio/tts_media_url_cache.h"
#include "repository/repository.h"
#include "platform/detached.h"

#include <QCoroFuture>
#include <QPromise>

namespace mnemara {

// Accepts an answer only when it covers each rating from 1 to 4, and puts rating 1 at position 0.
// Entries that are not objects or have no numeric rating are passed over; a missing interval
// counts as 0 days.
std::optional<ReviewSession::Previews> previewsFromJson(const Json &answer)
{
    const auto list = answer.find("previews");
    if (list == answer.end() || !list->is_array())
        return std::nullopt;
    QHash<int, double> byRating;
    for (const Json &entry : *list) {
        if (!entry.is_object())
            continue;
        const auto rating = entry.find("rating");
        if (rating == entry.end() || !rating->is_number())
            continue;
        const auto days = entry.find("interval_days");
        byRating.insert(int(truncatedInteger(*rating)), days != entry.end() && days->is_number() ? days->get<double>() : 0.0);
    }
    // A repeated rating overwrites the earlier one, so 1, 2, 2, 3 leaves three entries and fails
    // here. Ratings 1, 2, 3, 5 pass this test, but the loop below finds 4 missing.
    if (byRating.size() != 4)
        return std::nullopt;
    ReviewSession::Previews previews{};
    for (int rating = 1; rating <= 4; ++rating) {
        if (!byRating.contains(rating))
            return std::nullopt;
        previews[std::size_t(rating - 1)] = byRating.value(rating);
    }
    return previews;
}

// Raises a busy flag for one step and lowers it however the step ends, unless the session
// is gone by then.
class ReviewSession::Busy {
public:
    Busy(ReviewSession &session, bool ReviewSession::*flag, void (ReviewSession::*changed)())
        : session_(session), flag_(flag), changed_(changed), alive_(session.lifetime_.watch())
    {
        session_.*flag_ = true;
        Q_EMIT(session_.*changed_)();
    }
    ~Busy()
    {
        if (!alive_.alive())
            return;
        session_.*flag_ = false;
        Q_EMIT(session_.*changed_)();
    }

private:
    ReviewSession &session_;
    bool ReviewSession::*flag_;
    void (ReviewSession::*changed_)();
    Lifetime::Watch alive_;
};

ReviewSession::ReviewSession(Repository &repository, std::shared_ptr<ApiClient> api, TtsMediaUrlCache &ttsUrls,
                             AccountSource account, UndoReview undo, QObject *parent)
    : QObject(parent), repository_(repository), api_(std::move(api)), ttsUrls_(ttsUrls), account_(std::move(account)),
      undo_(std::move(undo))
{
    // A rating that begins or ends is also announced as a change of undo, so that whatever shows
    // undo asks again at both moments.
    connect(this, &ReviewSession::ratingInProgressChanged, this, &ReviewSession::undoChanged);
}

ReviewSession::~ReviewSession() = default;

std::optional<CardRow> ReviewSession::currentCard() const
{
    // After the last card the index equals the size of the queue: with 3 cards it reaches 3 and
    // there is no current card, though the session is still active.
    if (index_ < 0 || index_ >= int(cards_.size()))
        return std::nullopt;
    return cards_[std::size_t(index_)];
}

CardItem ReviewSession::currentCardItem() const
{
    const auto card = currentCard();
    return card ? CardItem(*card) : CardItem();
}

QVariantList ReviewSession::ratingCountList() const
{
    return {ratingCounts_[0], ratingCounts_[1], ratingCounts_[2], ratingCounts_[3]};
}

QVariantList ReviewSession::previewList() const
{
    if (!previews_)
        return {};
    return {(*previews_)[0], (*previews_)[1], (*previews_)[2], (*previews_)[3]};
}

void ReviewSession::reset()
{
    const bool wasActive = std::exchange(active_, false);
    cards_.clear();
    index_ = 0;
    // Unlike end(), this also forgets the deck, the rating counts and the audio URLs, and it does
    // not send ended().
    deckId_.reset();
    revealed_ = false;
    reviewedCount_ = 0;
    ratingCounts_ = {};
    _forgetRatings();
    _newMemo();
    ttsUrls_.clear();
    _setPreviews(std::nullopt);
    if (wasActive)
        Q_EMIT activeChanged();
    Q_EMIT queueChanged();
    Q_EMIT currentChanged();
    Q_EMIT revealedChanged();
    Q_EMIT ratingCountsChanged();
}

QCoro::Task<> ReviewSession::start(std::optional<QString> deckId)
{
    const std::optional<QString> account = account_();
    if (!account || startingReview_)
        co_return;
    const auto alive = lifetime_.watch();
    // Loaded into a local list, so the present session stays untouched when loading fails or the
    // account changes meanwhile.
    std::vector<CardRow> due;
    {
        const Busy busy(*this, &ReviewSession::startingReview_, &ReviewSession::startingReviewChanged);
        auto loading = repository_.due(*account, deckId);
        due = co_await loading;
    }
    alive.check();
    // The account may have changed while the cards loaded: they are not this account's.
    if (account_() != account)
        co_return;
    cards_ = std::move(due);
    index_ = 0;
    const bool wasActive = std::exchange(active_, true);
    deckId_ = deckId;
    revealed_ = false;
    reviewedCount_ = 0;
    ratingCounts_ = {};
    _forgetRatings();
    // Must come before the previews are loaded, so that the new requests go into the new memo and
    // answers to older ones are ignored.
    _newMemo();
    _loadPreviews();
    if (!wasActive)
        Q_EMIT activeChanged();
    Q_EMIT queueChanged();
    Q_EMIT currentChanged();
    Q_EMIT revealedChanged();
    Q_EMIT ratingCountsChanged();
}

void ReviewSession::reveal()
{
    if (!hasCurrentCard() || revealed_)
        return;
    revealed_ = true;
    Q_EMIT revealedChanged();
}

QCoro::Task<bool> ReviewSession::rate(int rating)
{
    // A copy, since the queue may be replaced while the review is being stored; it is compared
    // with the current card afterwards.
    const std::optional<CardRow> card = currentCard();
    const std::optional<QString> account = account_();
    // The busy flags keep a second tap from storing another review of the same card, and keep a
    // rating from crossing an undo.
    if (!card || !account || !revealed_ || ratingInProgress_ || undoing_ || rating < 1 || rating > 4)
        co_return false;
    const auto alive = lifetime_.watch();
    std::optional<Repository::RecordedReview> stored;
    {
        const Busy busy(*this, &ReviewSession::ratingInProgress_, &ReviewSession::ratingInProgressChanged);
        auto recording = repository_.recordReview(*account, *card, rating);
        stored = co_await recording;
    }
    alive.check();
    // The session may have been ended or restarted meanwhile: the rating is stored, but the
    // session it belonged to is gone.
    if (currentCard() != card)
        co_return true;
    // When nothing was recorded the card is still passed and the result is true, but it is not
    // counted, cannot be undone and sends no rated().
    if (stored) {
        ratingCounts_[std::size_t(rating - 1)] += 1;
        reviewedCount_ += 1;
        // Taken before _advance(), while the index still points to the rated card; undo() goes
        // back to exactly this position.
        given_.push_back({stored->operationId, stored->earlierDue, index_, rating});
        Q_EMIT ratingCountsChanged();
        Q_EMIT undoChanged();
    }
    _advance();
    if (stored)
        Q_EMIT rated();
    co_return true;
}

QCoro::Task<std::optional<ReviewSession::UndoOutcome>> ReviewSession::undo()
{
    const std::optional<QString> account = account_();
    if (!account || !canUndo() || !undo_)
        co_return std::nullopt;
    const GivenRating last = given_.back();
    // Starting, ending and resetting a session each raise this number, so a difference after the
    // wait means that the rating belongs to a session that is over.
    const std::uint64_t generation = generation_;
    const auto alive = lifetime_.watch();
    UndoOutcome outcome = UndoOutcome::unknown;
    {
        const Busy busy(*this, &ReviewSession::undoing_, &ReviewSession::undoChanged);
        auto undoing = undo_(*account, last.operationId, last.earlierDue);
        outcome = co_await undoing;
    }
    alive.check();
    // The session was ended or restarted meanwhile (or the account changed): whatever
    // happened to the review, there is no card of it to go back to, nor anyone to tell.
    if (generation != generation_)
        co_return std::nullopt;
    // Removed whatever the outcome, so a rating that could not be undone is not offered again. If
    // the call throws, this line is not reached and the rating stays.
    given_.pop_back();
    Q_EMIT undoChanged();
    if (outcome != UndoOutcome::undone)
        co_return outcome;
    ratingCounts_[std::size_t(last.rating - 1)] -= 1;
    reviewedCount_ -= 1;
    // Skipped cards leave no entry, so this can go back several places: after rating the card at 2
    // and skipping the one at 3, undo moves from 4 to 2 and the skipped card comes up again.
    index_ = last.index;
    revealed_ = false;
    // Previews asked for before the undo may be of the schedule it took back.
    _newMemo();
    _loadPreviews();
    Q_EMIT ratingCountsChanged();
    Q_EMIT currentChanged();
    Q_EMIT revealedChanged();
    Q_EMIT undone();
    co_return outcome;
}

void ReviewSession::_forgetRatings()
{
    // Raised even when there are no ratings to clear, because undo() and undoLast() rely on it to
    // notice a new session.
    ++generation_;
    if (given_.empty())
        return;
    given_.clear();
    Q_EMIT undoChanged();
}

void ReviewSession::skip()
{
    // If the queue moved on while a rating was being stored, rate() would no longer find its card
    // current and would leave the rating uncounted.
    if (!hasCurrentCard() || ratingInProgress_ || undoing_)
        return;
    _advance();
}

void ReviewSession::_advance()
{
    // May step past the last card. _loadPreviews then clears the previews, and the session stays
    // active until end() or reset().
    index_ += 1;
    revealed_ = false;
    _loadPreviews();
    Q_EMIT currentChanged();
    Q_EMIT revealedChanged();
}

// Keeps the deck and the rating counts, so the results can still be read and restart() can begin
// again with the same deck.
void ReviewSession::end()
{
    const bool wasActive = std::exchange(active_, false);
    cards_.clear();
    index_ = 0;
    revealed_ = false;
    _forgetRatings();
    _newMemo();
    _setPreviews(std::nullopt);
    if (wasActive)
        Q_EMIT activeChanged();
    Q_EMIT queueChanged();
    Q_EMIT currentChanged();
    Q_EMIT revealedChanged();
    Q_EMIT ended();
}

QCoro::Task<> ReviewSession::restart()
{
    auto starting = start(deckId_);
    co_await starting;
}

void ReviewSession::refreshPreviews(bool askServer)
{
    if (!active_)
        return;
    // A fresh memo makes answers still on their way count as outdated, so they cannot overwrite
    // the previews worked out now.
    _newMemo();
    _loadPreviews(askServer);
}

template <typename T>
void ReviewSession::_finishAlone(QCoro::Task<T> step, void (ReviewSession::*failed)())
{
    // The session and the task are parameters, which live in the coroutine's frame; captures would
    // be lost when _finishAlone returns. Only an exception is reported: a false from rate() passes
    // without a signal.
    auto run = [](ReviewSession *self, QCoro::Task<T> running, void (ReviewSession::*report)()) -> QCoro::Task<> {
        const auto alive = self->lifetime_.watch();
        try {
            co_await running;
        } catch (...) {
            if (alive.alive())
                Q_EMIT(self->*report)();
        }
    };
    runDetached(run(this, std::move(step), failed));
}

void ReviewSession::startFor(const QString &deckId)
{
    // An empty text means that no deck was chosen, which start() expects as an unset value and not
    // as an empty id.
    _finishAlone(start(deckId.isEmpty() ? std::nullopt : std::optional(deckId)), &ReviewSession::startFailed);
}

void ReviewSession::rateCard(int rating)
{
    _finishAlone(rate(rating), &ReviewSession::ratingFailed);
}

void ReviewSession::restartSession()
{
    startFor(deckIdText());
}

void ReviewSession::undoLast()
{
    auto run = [](ReviewSession *self) -> QCoro::Task<> {
        const auto alive = self->lifetime_.watch();
        const std::uint64_t generation = self->generation_;
        std::optional<UndoOutcome> outcome;
        try {
            auto undoing = self->undo();
            outcome = co_await undoing;
        } catch (...) {
            // The failure of an undo is not reported to a session that has since been ended or
            // restarted. An undo that returned no outcome sends no signal either.
            if (alive.alive() && generation == self->generation_)
                Q_EMIT self->undoFailed();
            co_return;
        }
        if (alive.alive() && outcome)
            Q_EMIT self->undoFinished(int(*outcome));
    };
    runDetached(run(this));
}

// ---- interval previews ----

void ReviewSession::_newMemo()
{
    // Replaced, not emptied: requests under way hold the old memo and may still write to it, and
    // comparing the pointers shows that their answers are outdated.
    memo_ = std::make_shared<PreviewMemo>();
}

void ReviewSession::_setPreviews(std::optional<Previews> previews)
{
    // When the server's intervals equal the local ones, nothing is announced and the display is
    // left alone.
    if (previews == previews_)
        return;
    previews_ = previews;
    Q_EMIT previewsChanged();
}

void ReviewSession::_loadPreviews(bool askServer)
{
    const std::optional<CardRow> current = currentCard();
    if (!current) {
        _setPreviews(std::nullopt);
        return;
    }
    // The local scheduler answers at once; a card whose state cannot be read has none.
    try {
        _setPreviews(repository_.previewIntervals(*current));
    } catch (const std::exception &) {
        _setPreviews(std::nullopt);
    }
    const std::optional<CardRow> next =
        index_ + 1 < int(cards_.size()) ? std::optional(cards_[std::size_t(index_ + 1)]) : std::nullopt;
    // Keeps no more than the current card and the next one, so the cache does not grow with the
    // length of the session.
    memo_->cache.removeIf([&](const auto &entry) {
        return entry.key() != current->id && (!next || entry.key() != next->id);
    });
    if (!askServer)
        return;
    // Usually filled while this card was still the next one, in which case the server's previews
    // appear without another request.
    if (const auto cached = memo_->cache.constFind(current->id); cached != memo_->cache.constEnd())
        _setPreviews(*cached);
    else
        runDetached(_applyServerPreview(memo_, current->id));
    if (next) {
        // Only fills the memo; the result is not shown, since it belongs to a card that is not
        // current yet.
        auto prefetch = [](ReviewSession *self, std::shared_ptr<PreviewMemo> memo, QString id) -> QCoro::Task<> {
            auto fetching = self->_fetchPreview(std::move(memo), id);
            co_await fetching;
        };
        runDetached(prefetch(this, memo_, next->id));
        if (next->ttsMediaId)
            ttsUrls_.prefetch(next->id, next->ttsMediaId);
    }
}

QCoro::Task<> ReviewSession::_applyServerPreview(std::shared_ptr<PreviewMemo> memo, QString cardId)
{
    const auto alive = lifetime_.watch();
    auto fetching = _fetchPreview(memo, cardId);
    const std::optional<Previews> server = co_await fetching;
    if (!alive.alive() || !server || memo != memo_)
        co_return;
    const std::optional<CardRow> current = currentCard();
    // The memo stays the same when the user moves on to another card, so the card itself has to be
    // compared too.
    if (!current || current->id != cardId)
        co_return;
    _setPreviews(server);
}

QCoro::Task<std::optional<ReviewSession::Previews>> ReviewSession::_fetchPreview(std::shared_ptr<PreviewMemo> memo,
                                                                                 QString cardId)
{
    if (const auto cached = memo->cache.constFind(cardId); cached != memo->cache.constEnd()) {
        const std::optional<Previews> known = *cached;
        co_return known;
    }
    QFuture<std::optional<Previews>> shared;
    // A card prefetched as the next one may become current before the answer arrives; both callers
    // then wait for the same request.
    if (const auto running = memo->inflight.constFind(cardId); running != memo->inflight.constEnd()) {
        shared = *running;
    } else {
        auto promise = std::make_shared<QPromise<std::optional<Previews>>>();
        promise->start();
        shared = promise->future();
        // Entered before the request starts, because _runFetch removes the entry when it ends.
        // Entered afterwards, a request that ended at once would leave an entry behind for good.
        memo->inflight.insert(cardId, shared);
        runDetached(_runFetch(memo, cardId, promise));
    }
    co_return co_await shared;
}

QCoro::Task<> ReviewSession::_runFetch(std::shared_ptr<PreviewMemo> memo, QString cardId,
                                       std::shared_ptr<QPromise<std::optional<Previews>>> promise)
{
    // Only the memo is touched afterwards, which this task shares: it outlives the session.
    std::optional<Previews> previews;
    try {
        auto asking = api_->previewRatings(cardId);
        const Json answer = co_await asking;
        previews = previewsFromJson(answer);
    } catch (...) {
        // A failed request and an unusable answer both give none. Neither is cached, so a later
        // call asks the server again.
        previews.reset();
    }
    if (previews)
        memo->cache.insert(cardId, *previews);
    // Done before the promise is finished, so a caller that resumes finds either the cached
    // previews or a free place for a new request.
    memo->inflight.remove(cardId);
    promise->addResult(previews);
    promise->finish();
}

} // namespace mnemara
