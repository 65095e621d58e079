#pragma once

#include <QString>

// The words of outbox operations and review submissions, as rows store them and as they
// travel on the wire. One definition each: the store's statements, the repository, the sync
// engine and the account server all use these.
namespace mnemara {

// The entity types and actions of outbox operations.
namespace entity_kinds {
inline const QString deck = QStringLiteral("deck");
inline const QString card = QStringLiteral("card");
inline const QString upsert = QStringLiteral("upsert");
inline const QString remove = QStringLiteral("delete");
} // namespace entity_kinds

// The status of an outbox or review-log row. Pending and retryable rows are still to be
// sent; the others are settled.
namespace op_status {
inline const QString pending = QStringLiteral("pending");
inline const QString retryable = QStringLiteral("retryable");
inline const QString rejected = QStringLiteral("rejected");
inline const QString accepted = QStringLiteral("accepted"); // review log only
inline const QString conflict = QStringLiteral("conflict"); // review log only
} // namespace op_status

// The status of one operation in the server's answer to a push.
namespace push_status {
inline const QString accepted = QStringLiteral("accepted");
inline const QString duplicate = QStringLiteral("duplicate");
inline const QString conflict = QStringLiteral("conflict");
inline const QString rejected = QStringLiteral("rejected");
inline const QString retryableError = QStringLiteral("retryable_error");
} // namespace push_status

// What a kept conflict's local edit met on the server.
namespace conflict_kinds {
inline const QString edited = QStringLiteral("edited");
inline const QString deleted = QStringLiteral("deleted");
} // namespace conflict_kinds

} // namespace mnemara
