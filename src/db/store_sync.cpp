// Store operations on the review log, tombstones, the sync state and whole accounts.

#include "records/operation_words.h"
#include "db/row_codec.h"
#include "sqlite/statement_helpers.h"
#include "db/store.h"

namespace mnemara {

namespace {
// insertReviewOp, deleteReviewOp and updateReviewOpStatus pass this name to noteChanged;
// clearAccount takes its names from its own list.
const QString reviewOpsTable = QStringLiteral("review_ops");
} // namespace

// A plain INSERT, unlike the INSERT OR REPLACE used for tombstones and sync state, so a row that
// conflicts with a stored one does not overwrite it.
void Store::insertReviewOp(const ReviewOpRow &row)
{
    Statement &s = db().prepare(std::string("INSERT INTO review_ops (") + rowcodec::reviewOpColumns +
                                ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    // The bound values must follow the order of the column list, and the placeholders above must
    // match its length: a column added in one place needs all three changed.
    rowcodec::bindRow(s, row);
    s.run();
    noteChanged(reviewOpsTable);
}

std::optional<ReviewOpRow> Store::reviewOpById(const QString &account, const QString &operationId)
{
    Statement &s = db().prepare(std::string("SELECT ") + rowcodec::reviewOpColumns +
                                " FROM review_ops WHERE account_id = ? AND operation_id = ?");
    s.bindAll(account, operationId);
    return sql::single(s, rowcodec::readReviewOp);
}

void Store::deleteReviewOp(const QString &account, const QString &operationId)
{
    db().prepare("DELETE FROM review_ops WHERE account_id = ? AND operation_id = ?").bindAll(account, operationId).run();
    noteChanged(reviewOpsTable);
}

// Oldest review first, at most 50 rows a call. With 120 waiting, this returns 50 while
// pendingReviewOpCount, which has no limit, gives 120; the rest come up only once the statuses of
// the first rows change.
std::vector<ReviewOpRow> Store::pendingReviewOps(const QString &account)
{
    Statement &s = db().prepare(std::string("SELECT ") + rowcodec::reviewOpColumns +
                                " FROM review_ops WHERE account_id = ? AND status IN (?, ?) "
                                "ORDER BY reviewed_at LIMIT 50");
    s.bindAll(account, op_status::pending, op_status::retryable);
    return sql::collect(s, rowcodec::readReviewOp);
}

std::int64_t Store::pendingReviewOpCount(const QString &account)
{
    Statement &s = db().prepare(
        "SELECT COUNT(operation_id) FROM review_ops WHERE account_id = ? AND status IN (?, ?)");
    s.bindAll(account, op_status::pending, op_status::retryable);
    return sql::integerOrZero(s);
}

// `attempts` is the new total, not an increment; without it the stored count stays as it is.
void Store::updateReviewOpStatus(const QString &account, const QString &operationId, const QString &status,
                                 const std::optional<std::int64_t> &attempts)
{
    if (attempts) {
        db().prepare("UPDATE review_ops SET status = ?, attempts = ? WHERE account_id = ? AND operation_id = ?")
            .bindAll(status, *attempts, account, operationId)
            .run();
    } else {
        db().prepare("UPDATE review_ops SET status = ? WHERE account_id = ? AND operation_id = ?")
            .bindAll(status, account, operationId)
            .run();
    }
    noteChanged(reviewOpsTable);
}

void Store::upsertTombstone(const TombstoneRow &row)
{
    // SQLite deletes the conflicting row and inserts this one, so nothing of the old row survives:
    // `row` must carry the full set of values.
    Statement &s = db().prepare(std::string("INSERT OR REPLACE INTO tombstones (") + rowcodec::tombstoneColumns +
                                ") VALUES (?, ?, ?, ?, ?, ?)");
    rowcodec::bindRow(s, row);
    s.run();
    noteChanged(QStringLiteral("tombstones"));
}

std::optional<SyncStateRow> Store::syncState(const QString &account)
{
    Statement &s = db().prepare(std::string("SELECT ") + rowcodec::syncStateColumns +
                                " FROM sync_states WHERE account_id = ?");
    s.bindAll(account);
    return sql::single(s, rowcodec::readSyncState);
}

void Store::upsertSyncState(const SyncStateRow &row)
{
    Statement &s = db().prepare(std::string("INSERT OR REPLACE INTO sync_states (") + rowcodec::syncStateColumns +
                                ") VALUES (?, ?, ?, ?, ?, ?, ?)");
    rowcodec::bindRow(s, row);
    s.run();
    noteChanged(QStringLiteral("sync_states"));
}

void Store::clearAccount(const QString &account)
{
    atomically([&] {
        // The trigram rows are found through the rowids of the account's cards, so they must go
        // before the loop below deletes those cards; afterwards the subquery would match nothing
        // and they would stay behind.
        if (searchStructuresReady_) {
            flushTrigrams();
            db().prepare("DELETE FROM card_search_trigrams WHERE rowid IN (SELECT rowid FROM cards WHERE account_id = ?)")
                .bindAll(account)
                .run();
        }
        // SQL cannot bind a table name as a parameter, hence the concatenation from this fixed
        // list. A table added here needs an account_id column.
        for (const char *table : {"decks", "cards", "card_tags", "review_ops", "review_log", "review_buckets",
                                  "outbox_ops", "conflicts", "tombstones", "sync_states"}) {
            db().prepare(std::string("DELETE FROM ") + table + " WHERE account_id = ?").bindAll(account).run();
            noteChanged(QString::fromLatin1(table));
        }
    });
}

} // namespace mnemara
