#pragma once

#include "protocol/snapshots.h"
#include "json/json.h"

#include <QStringList>

#include <optional>
#include <vector>

// A push: the app sends the outbox's operations, the server answers each with a result.
namespace mnemara::protocol {

struct PushOperation {
    // None when a request left it out (the server refuses such an operation).
    std::optional<QString> operationId;
    QString deviceId;
    std::int64_t clientSequence = 0;
    // The operations that must be applied first; members that are not text are dropped.
    QStringList dependencies;
    QString entityType;
    QString entityId;
    QString action;
    std::int64_t baseVersion = 0;
    // An upsert's content (protocol/content.h), under the entity type's name; none for a
    // delete. Kept as JSON: the server judges it by the entity type.
    std::optional<Json> content;
};

Json encodeOperation(const PushOperation &operation);
// Lenient, as the server reads a client's request: a missing or mistyped member reads as
// empty (zero for numbers) and the server's own rules refuse what it cannot apply.
PushOperation decodeOperation(const Json &operation);

// The answer to one operation.
struct PushResult {
    std::optional<QString> operationId;
    // push_status (records/operation_words.h).
    QString status;
    std::optional<QString> error;
    // The entity's state after the operation (or the state it lost to).
    EntityState state;
    // A result without a state may still report the entity's new version.
    QString entityType;
    QString entityId;
    std::optional<std::int64_t> entityVersion;
};

Json encodeResult(const PushResult &result);
// The results of a push answer ({"results": [...]}, absent or null reads as none) for
// `account`. Throws MalformedMessage when "results" is not an array or a snapshot in it
// cannot be read.
std::vector<PushResult> decodePushAnswer(const QString &account, const Json &answer);

} // namespace mnemara::protocol
