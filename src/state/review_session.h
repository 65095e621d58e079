#pragma once

#include "records/rows.h"
#include "json/json.h"
#include "platform/lifetime.h"
#include "state/row_items.h"
#include "sync/sync_engine.h"

#include <QCoroTask>
#include <QFuture>
#include <QHash>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace mnemara {

class ApiClient;
class Repository;
class TtsMediaUrlCache;

// One review session: the queue of due cards fixed at its start, the card shown, the
// ratings given, and the interval each rating would give the current card (the local
// scheduler's at once, the server's when it answers).
class ReviewSession : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("provided by ProductState")
    Q_PROPERTY(bool active READ active NOTIFY activeChanged)
    Q_PROPERTY(int length READ length NOTIFY queueChanged)
    Q_PROPERTY(QString deckId READ deckIdText NOTIFY queueChanged)
    Q_PROPERTY(int index READ index NOTIFY currentChanged)
    Q_PROPERTY(mnemara::CardItem currentCard READ currentCardItem NOTIFY currentChanged)
    Q_PROPERTY(bool hasCurrentCard READ hasCurrentCard NOTIFY currentChanged)
    Q_PROPERTY(bool done READ done NOTIFY currentChanged)
    Q_PROPERTY(bool revealed READ revealed NOTIFY revealedChanged)
    Q_PROPERTY(bool startingReview READ startingReview NOTIFY startingReviewChanged)
    Q_PROPERTY(bool ratingInProgress READ ratingInProgress NOTIFY ratingInProgressChanged)
    Q_PROPERTY(int reviewedCount READ reviewedCount NOTIFY ratingCountsChanged)
    Q_PROPERTY(QVariantList ratingCounts READ ratingCountList NOTIFY ratingCountsChanged)
    Q_PROPERTY(QVariantList previews READ previewList NOTIFY previewsChanged)
    Q_PROPERTY(bool canUndo READ canUndo NOTIFY undoChanged)

public:
    using Previews = std::array<double, 4>; // days for the ratings 1 to 4
    using AccountSource = std::function<std::optional<QString>()>;
    using UndoOutcome = SyncEngine::ReviewUndo;
    // Takes back a stored review (SyncEngine::undoReview).
    using UndoReview = std::function<QCoro::Task<UndoOutcome>(QString account, QString operationId, QString earlierDue)>;

    ReviewSession(Repository &repository, std::shared_ptr<ApiClient> api, TtsMediaUrlCache &ttsUrls,
                  AccountSource account, UndoReview undo, QObject *parent = nullptr);
    ~ReviewSession() override;

    bool active() const { return active_; }
    int length() const { return int(cards_.size()); }
    const std::optional<QString> &deckId() const { return deckId_; }
    QString deckIdText() const { return deckId_.value_or(QString()); }
    int index() const { return index_; }
    const std::vector<CardRow> &cards() const { return cards_; }
    std::optional<CardRow> currentCard() const;
    CardItem currentCardItem() const;
    bool hasCurrentCard() const { return index_ < int(cards_.size()); }
    bool done() const { return active_ && !cards_.empty() && index_ >= int(cards_.size()); }
    bool revealed() const { return revealed_; }
    bool startingReview() const { return startingReview_; }
    bool ratingInProgress() const { return ratingInProgress_; }
    int reviewedCount() const { return reviewedCount_; }
    const std::array<int, 4> &ratingCounts() const { return ratingCounts_; }
    QVariantList ratingCountList() const;
    // None when nothing is shown or the current card cannot be scheduled.
    const std::optional<Previews> &previews() const { return previews_; }
    QVariantList previewList() const;
    // A rating of this session is there to undo, and no rating or undo is running.
    bool canUndo() const { return !given_.empty() && !undoing_ && !ratingInProgress_; }
    // The rating the next undo takes back (1 to 4), 0 when none.
    int lastRating() const { return given_.empty() ? 0 : given_.back().rating; }

    // Loads at most 100 due cards, earliest first, of one deck or of all. Fails with the
    // store's error; nothing changes then.
    QCoro::Task<> start(std::optional<QString> deckId);
    Q_INVOKABLE void reveal();
    // Stores the rating of the revealed current card and moves on. True when the session
    // moved on (also when the card had been deleted meanwhile: nothing is stored for it);
    // false when the rating was not taken (not revealed, out of range, another rating
    // running). A failure to store passes on; the card stays current and revealed.
    QCoro::Task<bool> rate(int rating);
    // Takes back the newest rating of this session that is still there to undo: the session
    // steps back to that card, unrevealed, and the counts go down. A rating that cannot be
    // undone (changedSince, cardDeleted, unknown) is no longer offered. None when nothing was
    // there to undo, another step is running, or the session ended or restarted meanwhile.
    // A failure of the server call passes on; the rating stays, offered again.
    QCoro::Task<std::optional<UndoOutcome>> undo();
    // Moves past the current card without rating it (a card that cannot be scheduled).
    Q_INVOKABLE void skip();
    Q_INVOKABLE void end();
    QCoro::Task<> restart();
    // New previews for the current card (the scheduling settings changed). Without
    // `askServer` only the local scheduler's: the server may not know the new settings yet.
    Q_INVOKABLE void refreshPreviews(bool askServer = true);
    // Empties everything, as before the first start.
    void reset();

    // For QML: the same steps left to finish on their own; failures arrive as signals.
    Q_INVOKABLE void startFor(const QString &deckId);
    Q_INVOKABLE void rateCard(int rating);
    Q_INVOKABLE void restartSession();
    // The same for undo: its outcome arrives as `undoFinished`, a failure as `undoFailed`.
    Q_INVOKABLE void undoLast();

Q_SIGNALS:
    void activeChanged();
    void queueChanged();
    void currentChanged();
    void revealedChanged();
    void startingReviewChanged();
    void ratingInProgressChanged();
    void ratingCountsChanged();
    void previewsChanged();
    void startFailed();
    void ratingFailed();
    // A rating was stored (the account's due count changed).
    void rated();
    // The session ended (the counts may have changed).
    void ended();
    void undoChanged();
    // A rating was taken back (the account's due count changed).
    void undone();
    // How an undo started with undoLast ended; `outcome` is an UndoOutcome.
    void undoFinished(int outcome);
    void undoFailed();

private:
    class Busy;
    struct PreviewMemo {
        QHash<QString, Previews> cache;
        QHash<QString, QFuture<std::optional<Previews>>> inflight;
    };

    void _newMemo();
    void _loadPreviews(bool askServer = true);
    void _setPreviews(std::optional<Previews> previews);
    QCoro::Task<std::optional<Previews>> _fetchPreview(std::shared_ptr<PreviewMemo> memo, QString cardId);
    QCoro::Task<> _runFetch(std::shared_ptr<PreviewMemo> memo, QString cardId,
                            std::shared_ptr<QPromise<std::optional<Previews>>> promise);
    QCoro::Task<> _applyServerPreview(std::shared_ptr<PreviewMemo> memo, QString cardId);
    void _advance();
    // Forgets the ratings there are to undo.
    void _forgetRatings();
    // Lets a step finish on its own; a failure is announced with `failed`.
    template <typename T>
    void _finishAlone(QCoro::Task<T> step, void (ReviewSession::*failed)());

    Repository &repository_;
    std::shared_ptr<ApiClient> api_;
    TtsMediaUrlCache &ttsUrls_;
    AccountSource account_;
    UndoReview undo_;
    bool active_ = false;
    std::vector<CardRow> cards_;
    int index_ = 0;
    std::optional<QString> deckId_;
    bool revealed_ = false;
    bool startingReview_ = false;
    bool ratingInProgress_ = false;
    int reviewedCount_ = 0;
    std::array<int, 4> ratingCounts_{};
    std::optional<Previews> previews_;
    // The ratings of this session there are to undo, oldest first: the review, where its card
    // stands in the queue, and the rating.
    struct GivenRating {
        QString operationId;
        QString earlierDue;
        int index = 0;
        int rating = 0;
    };
    std::vector<GivenRating> given_;
    bool undoing_ = false;
    // Grows whenever the ratings are forgotten: an undo that outlives them has nothing to say.
    std::uint64_t generation_ = 0;
    std::shared_ptr<PreviewMemo> memo_ = std::make_shared<PreviewMemo>();
    Lifetime lifetime_; // last: gone before the members a resumed task could touch
};

// The "previews" answer of the server as intervals; none unless it names all four ratings.
std::optional<ReviewSession::Previews> previewsFromJson(const Json &answer);

} // namespace mnemara
