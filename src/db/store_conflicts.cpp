// Store operations on the local edits that lost to the server's state.

#include "db/row_codec.h"
#include "sqlite/statement_helpers.h"
#include "db/store.h"

namespace mnemara {

namespace {
// Writes to the conflicts table run their statement first and then pass this name to noteChanged,
// while the reads only bind, step and decode. The column list and the row conversion both come
// from rowcodec, so the SQL here and the codec have to change together.
const QString conflictsTable = QStringLiteral("conflicts");
} // namespace

// A stored row that collides on a unique key is deleted and this one inserted whole, so nothing of
// the earlier conflict is merged in.
void Store::upsertConflict(const ConflictRow &row)
{
    // The seven placeholders have to match conflictColumns in number, and bindRow has to fill them
    // in that same order.
    Statement &s = db().prepare(std::string("INSERT OR REPLACE INTO conflicts (") + rowcodec::conflictColumns +
                                ") VALUES (?, ?, ?, ?, ?, ?, ?)");
    rowcodec::bindRow(s, row);
    s.run();
    noteChanged(conflictsTable);
}

std::optional<ConflictRow> Store::conflictById(const QString &account, const QString &entityType,
                                               const QString &entityId)
{
    Statement &s = db().prepare(std::string("SELECT ") + rowcodec::conflictColumns +
                                " FROM conflicts WHERE account_id = ? AND entity_type = ? AND entity_id = ?");
    s.bindAll(account, entityType, entityId);
    return sql::single(s, rowcodec::readConflict);
}

// Oldest conflict first; type and id break ties between equal times, so repeated calls list rows
// in the same order.
std::vector<ConflictRow> Store::conflicts(const QString &account)
{
    Statement &s = db().prepare(std::string("SELECT ") + rowcodec::conflictColumns +
                                " FROM conflicts WHERE account_id = ? ORDER BY created_at, entity_type, entity_id");
    s.bindAll(account);
    return sql::collect(s, rowcodec::readConflict);
}

std::int64_t Store::conflictCount(const QString &account)
{
    Statement &s = db().prepare("SELECT COUNT(entity_id) FROM conflicts WHERE account_id = ?");
    s.bindAll(account);
    return sql::integerOrZero(s);
}

// A card c1 with created_at T gives "card:c1@T". A later conflict on the same entity has a
// different stamp as long as its created_at differs, so comparing two sets shows new conflicts
// even when the count is unchanged.
QSet<QString> Store::conflictStamps(const QString &account)
{
    Statement &s = db().prepare(
        "SELECT entity_type || ':' || entity_id || '@' || created_at FROM conflicts WHERE account_id = ?");
    s.bindAll(account);
    QSet<QString> stamps;
    for (QString &stamp : sql::collect(s, [](const Statement &row) { return row.text(0); }))
        stamps.insert(std::move(stamp));
    return stamps;
}

void Store::deleteConflict(const QString &account, const QString &entityType, const QString &entityId)
{
    db().prepare("DELETE FROM conflicts WHERE account_id = ? AND entity_type = ? AND entity_id = ?")
        .bindAll(account, entityType, entityId)
        .run();
    noteChanged(conflictsTable);
}

} // namespace mnemara
