#pragma once

#include "db/rows.h"
#include "json/json.h"

#include <QStringList>

namespace mnemara {

// Server snapshots read into local rows. A missing or null member takes the table's
// default; a snapshot without a text "id", or a member of the wrong JSON type, throws
// FormatFailure (it fails the transaction it occurs in).
DeckRow deckFromJson(const QString &accountId, const Json &object);
CardRow cardFromJson(const QString &accountId, const Json &object);

// Local rows in the same form, so that the readers above take them back.
Json deckToJson(const DeckRow &deck);
Json cardToJson(const CardRow &card);

// The operation ids of a dependencies_json text; the empty list for anything malformed.
QStringList decodeDependencies(const QString &text);

} // namespace mnemara
