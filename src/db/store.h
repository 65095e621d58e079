#pragma once

#include "domain/card_stage.h"
#include "domain/study_statistics.h"
#include "protocol/review_log.h"
#include "records/rows.h"
#include "db/search_index.h"
#include "sqlite/sqlite.h"

#include <QHash>
#include <QStringList>

#include <QSet>

#include <cstdint>
#include <QString>

#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

namespace mnemara {

class LazyConnection;

// The store's operations, run synchronously on the database worker thread. AppDatabase
// is the asynchronous face of this class; nothing else touches a Store directly.
//
// Every write notes the tables it changed. Outside a transaction the note is delivered
// at once; inside one it is delivered once when the outermost transaction commits, and
// dropped when it rolls back.
class Store {
public:
    using ChangeSink = std::function<void(const QSet<QString> &tables)>;

    Store(std::unique_ptr<LazyConnection> connection, ChangeSink onTablesChanged);
    ~Store();

    // The open connection; the first call opens the file and creates or upgrades the schema.
    SqliteConnection &db();

    // Runs `body` in a transaction. Nested calls join the outer transaction through a
    // savepoint: their changes commit or roll back with it.
    template <typename Body>
    std::invoke_result_t<Body> transaction(Body &&body);

    bool inTransaction() const { return depth_ > 0; }
    void noteChanged(const QString &table);
    // Grows with every write of card rows through this store (rolled-back ones included):
    // what was read from the cards stays valid while it stays the same.
    std::uint64_t cardWrites() const { return cardWrites_; }

    int userVersion();

    // Every operation below takes the account first (or a row that carries it) and
    // touches only that account's rows. Counts are never null: a missing count is 0.

    // Decks.
    std::vector<DeckRow> allDecks(const QString &account);  // by SQLite's lower(name)
    std::optional<DeckRow> deckById(const QString &account, const QString &deckId);
    void upsertDeck(const DeckRow &deck);
    void deleteDeckRow(const QString &account, const QString &deckId);  // cards stay

    // Cards.
    std::vector<CardRow> cardsByDeck(const QString &account, const QString &deckId);
    std::vector<CardRow> cardsByDeckNewestFirst(const QString &account, const QString &deckId,
                                                std::optional<int> limit = std::nullopt);
    std::optional<CardRow> cardById(const QString &account, const QString &cardId);
    QHash<QString, std::int64_t> cardCountsByDeck(const QString &account);
    // Due at `now` or earlier (text comparison; an empty due is always due), earliest
    // first, at most 100.
    std::vector<CardRow> dueCards(const QString &account, const QString &now,
                                  const std::optional<QString> &deckId = std::nullopt);
    // All due cards of the account, or of one deck.
    std::int64_t dueCardCount(const QString &account, const QString &now,
                              const std::optional<QString> &deckId = std::nullopt);
    // Insert or replace, with the search text and tag rows. The multi-row writes of cards
    // (these two, the deletes below and clearAccount) are atomic on their own; called
    // inside a transaction they join it without a savepoint, and a failure is the
    // transaction's to roll back: every savepoint makes the full-text index write out its
    // pending rows, which turned a page of 200 synced cards into 200 index segments.
    void upsertCard(const CardRow &card);
    void upsertCards(const std::vector<CardRow> &cards);
    void deleteCardRow(const QString &account, const QString &cardId);
    void deleteCardsByDeck(const QString &account, const QString &deckId);

    // Search.
    static constexpr int searchLimit = 200;
    std::vector<CardRow> searchCards(const QString &account, const QString &query, const QStringList &tags);
    std::vector<TagCount> tagCounts(const QString &account);
    // Card indexing: writes the card with its search text and its tag rows (those two only
    // when its fields or tags changed; nothing when the stored row is the same).
    void indexCard(const CardRow &row);
    // Re-indexes every card of every account.
    void rebuildSearchIndex();
    // Every card of the file, all accounts, in table order.
    std::vector<CardRow> allCardsOfAllAccounts();

    // Outbox. "Open" operations are pending or retryable.
    void insertOutbox(const OutboxRow &row);
    std::optional<OutboxRow> outboxById(const QString &account, const QString &operationId);
    void deleteOutbox(const QString &account, const QString &operationId);
    std::vector<OutboxRow> pendingOutbox(const QString &account, int limit = 100);  // open, by sequence
    std::int64_t pendingOutboxCount(const QString &account);
    std::vector<OutboxRow> rejectedOutbox(const QString &account);
    std::int64_t rejectedOutboxCount(const QString &account);
    std::vector<OutboxRow> outboxOpsForEntity(const QString &account, const QString &entityType,
                                              const QString &entityId);
    QSet<QString> outboxOperationIds(const QString &account);
    std::int64_t maxClientSequence(const QString &account);
    void markOutboxSendAttempt(const QString &account, const QStringList &operationIds);
    void updateOutboxStatus(const QString &account, const QString &operationId, const QString &status,
                            const std::optional<QString> &error);
    void updateOutboxPayload(const QString &account, const QString &operationId, const QString &payloadJson);
    void updateOutboxBaseVersion(const QString &account, const QString &operationId, std::int64_t version);
    // Drops (or replaces) an operation id in the other operations' dependency lists.
    void replaceDependencyReferences(const QString &account, const QString &operationId,
                                     const std::optional<QString> &replacement);

    // Conflicts: one per entity; a newer one of the same entity replaces it.
    void upsertConflict(const ConflictRow &row);
    std::optional<ConflictRow> conflictById(const QString &account, const QString &entityType,
                                            const QString &entityId);
    std::vector<ConflictRow> conflicts(const QString &account);  // oldest first
    std::int64_t conflictCount(const QString &account);
    // One text per conflict, "type:id@time": it changes when the conflict is kept again.
    QSet<QString> conflictStamps(const QString &account);
    void deleteConflict(const QString &account, const QString &entityType, const QString &entityId);

    // Review log.
    void insertReviewOp(const ReviewOpRow &row);
    std::vector<ReviewOpRow> pendingReviewOps(const QString &account);  // open, oldest first, at most 50
    std::int64_t pendingReviewOpCount(const QString &account);
    // With attempts, the value is stored as given.
    void updateReviewOpStatus(const QString &account, const QString &operationId, const QString &status,
                              const std::optional<std::int64_t> &attempts = std::nullopt);
    std::optional<ReviewOpRow> reviewOpById(const QString &account, const QString &operationId);
    void deleteReviewOp(const QString &account, const QString &operationId);

    // Review history: every review of the account known here, one row per operation id.
    // Rows arrive numbered (the arrival) and are never updated in place; every write keeps
    // the review buckets in step.
    //
    // The review made on this device; its days since the card's previous review are
    // counted from the history.
    void logOwnReview(const QString &account, protocol::ReviewLogEntry review);
    // Reviews from the server's log: one stored as given is left alone, one that differs is
    // replaced by the server's. Returns how many were stored.
    std::int64_t storeServerReviews(const QString &account, const std::vector<protocol::ReviewLogEntry> &reviews);
    // Takes reviews out of the history (ratings undone, here or on another device); ids not
    // stored are passed over. Returns how many went.
    std::int64_t removeReviews(const QString &account, const std::vector<QString> &operationIds);
    std::vector<protocol::ReviewLogEntry> reviewLog(const QString &account);  // by time
    std::optional<protocol::ReviewLogEntry> loggedReview(const QString &account, const QString &operationId);
    std::int64_t lastReviewArrival(const QString &account);  // 0 when there is none
    // Grows with every review removed through this store (rolled-back ones included): a
    // removal leaves no arrival behind, so figures summed from the arrivals go on only while
    // this stays the same.
    std::uint64_t reviewRemovals() const { return reviewRemovals_; }

    // The figures of the statistics, for the account or one deck (reviews by the deck at
    // review time). Review totals per 15-minute UTC bucket in [from, to), in order.
    struct BucketTotals {
        std::int64_t bucket;
        ReviewTotals totals;
        bool operator==(const BucketTotals &) const = default;
    };
    static constexpr std::int64_t bucketSeconds = 900;
    std::vector<BucketTotals> reviewBuckets(const QString &account, const std::optional<QString> &deckId,
                                            std::int64_t from, std::int64_t to);
    // The reviews stored after `arrival`, in arrival order, with their time in UTC seconds
    // and, for one that replaced another copy, that copy's (none when it cannot be read).
    // Every deck's: a review replaced by one of another deck changes the figures of both.
    struct Arrival {
        std::int64_t arrival;
        std::optional<std::int64_t> reviewedAt;
        std::optional<std::int64_t> replacedAt;
    };
    std::vector<Arrival> reviewsArrivedAfter(const QString &account, std::int64_t arrival);
    // Cards due in [bounds[i], bounds[i + 1]) for each i (text comparison, as dueCards).
    std::vector<std::int64_t> dueCardsBetween(const QString &account, const std::optional<QString> &deckId,
                                              const std::vector<QString> &bounds);
    std::array<std::int64_t, cardStageCount> cardsByStage(const QString &account, const std::optional<QString> &deckId);

    // Tombstones, sync state and the whole account.
    void upsertTombstone(const TombstoneRow &row);
    std::optional<SyncStateRow> syncState(const QString &account);
    void upsertSyncState(const SyncStateRow &row);
    void clearAccount(const QString &account);

private:
    template <typename Body>
    void atomically(Body &&body);
    void begin();
    void commit();
    void rollback();
    void deliverChanges();

    void insertReviewLogEntry(const QString &account, const protocol::ReviewLogEntry &review, std::int64_t arrival,
                              const std::optional<QString> &replacedAt);
    class BucketChanges;
    std::vector<CardRow> searchCandidates(const std::string &driver, const QString &account, const QString &query,
                                          const QStringList &tags, const std::vector<QString> &driverValues);
    // A card's row of the trigram index to write: its text, replacing the row's old one.
    struct TrigramWrite {
        std::int64_t rowid;
        bool replaces;
        QString text;
    };
    // With `reindex`, the search text, trigram row and tag rows are rebuilt even when the
    // fields and tags are as stored. Called inside a transaction; the trigram row waits in
    // pendingTrigrams_ until the transaction commits (or the index is read or rows of it
    // are removed first): FTS5 writes out the rows it holds at every statement savepoint,
    // and the count triggers give every card write one, so rows written between the cards
    // would each become an index segment of their own (then merged over and over: an
    // import took four times as long).
    void writeCard(const CardRow &row, bool reindex);
    void flushTrigrams();
    // Rows of the trigram index and the cards it was built from.
    void forgetTrigrams(const char *cardFilter, const QString &account, const QString &value);

    std::unique_ptr<LazyConnection> connection_;
    SqliteConnection *opening_ = nullptr;
    // The derived search structures exist (false while the schema is being upgraded).
    bool searchStructuresReady_ = false;
    ChangeSink onTablesChanged_;
    int depth_ = 0;
    QSet<QString> changed_;
    std::uint64_t cardWrites_ = 0;
    std::uint64_t reviewRemovals_ = 0;
    std::vector<QSet<QString>> changedAtSavepoint_;
    std::vector<TrigramWrite> pendingTrigrams_;
    std::vector<std::size_t> pendingTrigramsAtSavepoint_;
};

template <typename Body>
std::invoke_result_t<Body> Store::transaction(Body &&body)
{
    begin();
    try {
        if constexpr (std::is_void_v<std::invoke_result_t<Body>>) {
            body();
            commit();
        } else {
            auto result = body();
            commit();
            return result;
        }
    } catch (...) {
        rollback();
        throw;
    }
}

template <typename Body>
void Store::atomically(Body &&body)
{
    if (depth_ > 0)
        body();
    else
        transaction(std::forward<Body>(body));
}

} // namespace mnemara
