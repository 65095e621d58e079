// Store operations on the outbox of deck and card changes.

#include "records/operation_words.h"
#include "db/row_codec.h"
#include "sqlite/statement_helpers.h"
#include "db/store.h"
#include "json/json.h"

namespace mnemara {

namespace {
// Each operation is one row, queued by insertOutbox and read back in client_sequence order. Its
// status decides which reads see it: pending and retryable rows are the ones to send, rejected
// rows are listed apart. The update methods each change a narrow set of columns and leave the rest
// of the row alone, and writes report this table name afterwards.
const QString outboxTable = QStringLiteral("outbox_ops");

std::string selectOutbox(const char *rest)
{
    return std::string("SELECT ") + rowcodec::outboxColumns + " FROM outbox_ops " + rest;
}
} // namespace

// A plain INSERT, not OR REPLACE: a row that collides on a unique key is refused instead of
// overwriting a queued operation.
void Store::insertOutbox(const OutboxRow &row)
{
    // Fifteen placeholders, which have to keep step with outboxColumns and with the order bindRow
    // uses.
    Statement &s = db().prepare(std::string("INSERT INTO outbox_ops (") + rowcodec::outboxColumns +
                                ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    rowcodec::bindRow(s, row);
    s.run();
    noteChanged(outboxTable);
}

std::optional<OutboxRow> Store::outboxById(const QString &account, const QString &operationId)
{
    Statement &s = db().prepare(selectOutbox("WHERE account_id = ? AND operation_id = ?"));
    s.bindAll(account, operationId);
    return sql::single(s, rowcodec::readOutbox);
}

void Store::deleteOutbox(const QString &account, const QString &operationId)
{
    db().prepare("DELETE FROM outbox_ops WHERE account_id = ? AND operation_id = ?").bindAll(account, operationId).run();
    noteChanged(outboxTable);
}

// The limit applies after filtering and sorting: with 4 pending, 5 rejected, 6 retryable and 7
// pending, a limit of 2 returns 4 and 6. Rejected operations do not hold back later ones here.
std::vector<OutboxRow> Store::pendingOutbox(const QString &account, int limit)
{
    Statement &s = db().prepare(selectOutbox(
        "WHERE account_id = ? AND status IN (?, ?) ORDER BY client_sequence LIMIT ?"));
    s.bindAll(account, op_status::pending, op_status::retryable, limit);
    return sql::collect(s, rowcodec::readOutbox);
}

std::int64_t Store::pendingOutboxCount(const QString &account)
{
    // The same two statuses as in pendingOutbox; change both together, or the count no longer
    // matches the rows that get read.
    Statement &s = db().prepare(
        "SELECT COUNT(operation_id) FROM outbox_ops WHERE account_id = ? AND status IN (?, ?)");
    s.bindAll(account, op_status::pending, op_status::retryable);
    return sql::integerOrZero(s);
}

std::vector<OutboxRow> Store::rejectedOutbox(const QString &account)
{
    Statement &s = db().prepare(selectOutbox("WHERE account_id = ? AND status = ? ORDER BY client_sequence"));
    s.bindAll(account, op_status::rejected);
    return sql::collect(s, rowcodec::readOutbox);
}

std::int64_t Store::rejectedOutboxCount(const QString &account)
{
    Statement &s =
        db().prepare("SELECT COUNT(operation_id) FROM outbox_ops WHERE account_id = ? AND status = ?");
    s.bindAll(account, op_status::rejected);
    return sql::integerOrZero(s);
}

// Not filtered by status, so rejected operations on the entity are included along with those still
// to be sent.
std::vector<OutboxRow> Store::outboxOpsForEntity(const QString &account, const QString &entityType,
                                                 const QString &entityId)
{
    Statement &s = db().prepare(
        selectOutbox("WHERE account_id = ? AND entity_type = ? AND entity_id = ? ORDER BY client_sequence"));
    s.bindAll(account, entityType, entityId);
    return sql::collect(s, rowcodec::readOutbox);
}

QSet<QString> Store::outboxOperationIds(const QString &account)
{
    Statement &s = db().prepare("SELECT operation_id FROM outbox_ops WHERE account_id = ?");
    s.bindAll(account);
    QSet<QString> ids;
    for (const QString &id : sql::collect(s, [](const Statement &row) { return row.text(0); }))
        ids.insert(id);
    return ids;
}

// MAX over no rows is NULL, which becomes 0 here. Only rows still in the outbox count, so the
// result can drop after deleteOutbox.
std::int64_t Store::maxClientSequence(const QString &account)
{
    Statement &s = db().prepare("SELECT MAX(client_sequence) FROM outbox_ops WHERE account_id = ?");
    s.bindAll(account);
    return sql::integerOrZero(s);
}

// Counts one attempt for each listed id, so an id listed twice is counted twice. An id that is no
// longer in the outbox matches no row and is passed over.
void Store::markOutboxSendAttempt(const QString &account, const QStringList &operationIds)
{
    Statement &s = db().prepare("UPDATE outbox_ops SET attempts = attempts + 1 WHERE account_id = ? AND operation_id = ?");
    for (const QString &id : operationIds) {
        s.reset();
        s.bindAll(account, id).run();
    }
    noteChanged(outboxTable);
}

void Store::updateOutboxStatus(const QString &account, const QString &operationId, const QString &status,
                               const std::optional<QString> &error)
{
    // Binding 0 leaves attempts as it is; markOutboxSendAttempt does the counting. last_error is
    // written on every call, so passing no error clears the text of an earlier failure.
    db().prepare("UPDATE outbox_ops SET status = ?, attempts = attempts + ?, last_error = ? "
                 "WHERE account_id = ? AND operation_id = ?")
        .bindAll(status, std::int64_t{0}, error, account, operationId)
        .run();
    noteChanged(outboxTable);
}

void Store::updateOutboxPayload(const QString &account, const QString &operationId, const QString &payloadJson)
{
    db().prepare("UPDATE outbox_ops SET payload_json = ? WHERE account_id = ? AND operation_id = ?")
        .bindAll(payloadJson, account, operationId)
        .run();
    noteChanged(outboxTable);
}

void Store::updateOutboxBaseVersion(const QString &account, const QString &operationId, std::int64_t version)
{
    db().prepare("UPDATE outbox_ops SET base_version = ? WHERE account_id = ? AND operation_id = ?")
        .bindAll(version, account, operationId)
        .run();
    noteChanged(outboxTable);
}

// Rewrites the operations that depend on operationId. With dependencies a, b, c and operationId b,
// a replacement x gives a, x, c in the same position; without a replacement the entry is dropped,
// giving a, c.
void Store::replaceDependencyReferences(const QString &account, const QString &operationId,
                                        const std::optional<QString> &replacement)
{
    // LIKE is only a rough filter over the JSON text: searching for op1 also finds op12. The exact
    // test on the decoded list follows below.
    Statement &candidates = db().prepare(
        "SELECT operation_id, dependencies_json FROM outbox_ops WHERE account_id = ? AND dependencies_json LIKE ?");
    candidates.bindAll(account, u'%' + operationId + u'%');
    // All candidates are collected before the first UPDATE, so the loop does not change the table
    // while a SELECT is still walking it.
    const auto rows = sql::collect(candidates, [](const Statement &row) {
        return std::pair(row.text(0), row.text(1));
    });
    for (const auto &[id, dependenciesJson] : rows) {
        const QStringList dependencies = rowcodec::decodeDependencies(dependenciesJson);
        // Drops the rows that LIKE matched on part of another id, so they are neither rewritten
        // nor reported.
        if (!dependencies.contains(operationId))
            continue;
        Json rewritten = Json::array();
        for (const QString &dependency : dependencies) {
            if (dependency != operationId)
                rewritten.push_back(toStd(dependency));
            else if (replacement)
                rewritten.push_back(toStd(*replacement));
        }
        db().prepare("UPDATE outbox_ops SET dependencies_json = ? WHERE account_id = ? AND operation_id = ?")
            .bindAll(toQString(rewritten.dump()), account, id)
            .run();
        noteChanged(outboxTable);
    }
}

} // namespace mnemara
