#pragma once

#include "records/rows.h"
#include "json/json.h"

#include <QStringList>

namespace mnemara {

// Server snapshots read into local rows (db/row_snapshots.h writes them). A missing or null member takes the table's
// default; a snapshot without a text "id", or a member of the wrong JSON type, throws
// FormatFailure (it fails the transaction it occurs in).
DeckRow deckFromJson(const QString &accountId, const Json &object);
CardRow cardFromJson(const QString &accountId, const Json &object);

// The operation ids of a dependencies_json text; the empty list for anything malformed.
QStringList decodeDependencies(const QString &text);

} // namespace mnemara
