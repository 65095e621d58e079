#pragma once

#include "protocol/pull.h"
#include "protocol/push.h"
#include "records/rows.h"

namespace mnemara {

class Store;

// Applies what the server reports (pulled changes and push results) to the local store.
// These run on the database worker, inside the caller's transaction.
namespace server_changes {

// One pulled change: "upsert" applies its deck, card and tombstone; "delete" its
// tombstone; any other action is ignored.
void applyChange(Store &store, const protocol::PullChange &change, const QString &now);

// The deck, card and tombstone of a change or push result, each when present.
void applyState(Store &store, const protocol::EntityState &state, const QString &now);

// Stores the server's row, except that open local edits win: an open delete keeps the row
// away (and moves its base version up to the server's); an open upsert keeps the user's
// content while the version, schedule, media and time stamps come from the server, unless
// another device changed that content meanwhile (see lost_edits::keepAgainstNewerVersion).
void applyServerDeck(Store &store, DeckRow server, const QString &now);
void applyServerCard(Store &store, CardRow server, const QString &now);

// Deletes the entity (a deck with its cards) and records the tombstone (deleted `now` when
// it does not say); local edits it meets are kept as a conflict first.
void applyTombstone(Store &store, TombstoneRow tombstone, const QString &now);

// A result that carries no state may still report the entity's new version.
void adoptResultVersion(Store &store, const QString &account, const protocol::PushResult &result);

} // namespace server_changes
} // namespace mnemara
