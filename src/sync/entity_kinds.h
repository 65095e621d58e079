#pragma once

#include <QString>

// The entity types and actions of outbox operations, as they travel on the wire.
namespace mnemara::entity_kinds {

inline const QString deck = QStringLiteral("deck");
inline const QString card = QStringLiteral("card");
inline const QString upsert = QStringLiteral("upsert");
inline const QString remove = QStringLiteral("delete");

} // namespace mnemara::entity_kinds
