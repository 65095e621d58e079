#pragma once

#include "protocol/push.h"
#include "records/rows.h"

namespace mnemara {

class Store;

// The local edits that lose to the server's state are kept as conflicts, never dropped: the
// server's version still wins, so every device converges, and the person decides later.
// These run on the database worker inside the caller's transaction, before the server's
// state is applied, so the kept edit and that state commit together or not at all.
namespace lost_edits {

enum class Outcome {
    // The operation stays in the outbox: what the server holds is still the content the edit
    // was made on (a review or a recording moved its version), so it goes again on the
    // server's version once that is applied.
    resend,
    // The server's state replaces the local one; a local edit that differs from it was
    // kept, and the entity's open edits left the outbox with it.
    serverWins,
};

// For an operation the server answered "conflict", with the entity's current state or its
// tombstone. Only an edit (an upsert) can lose anything.
Outcome keepLosingEdit(Store &store, const OutboxRow &lost, const protocol::PushResult &result, const QString &now);

// A newer version of an entity whose edits wait in the outbox (pulled, or in the answer to
// another operation): when its content is neither the one the first waiting edit was made
// on nor one this device sent, another device edited it meanwhile, and the waiting edits
// lose as a push would have made them lose. True when they were kept and left the outbox:
// the caller then stores the server's version as it is.
bool keepAgainstNewerVersion(Store &store, const DeckRow &server, const QString &now);
bool keepAgainstNewerVersion(Store &store, const CardRow &server, const QString &now);

// Before a deletion made elsewhere is applied: an entity with open local edits is kept (a
// card with its deck under "deck", a deck with its cards edited here under "cards"), and
// those edits leave the outbox. A conflict
// kept earlier for the entity now records the deletion.
void keepAgainstDeletion(Store &store, const TombstoneRow &tombstone, const QString &now);

} // namespace lost_edits
} // namespace mnemara
