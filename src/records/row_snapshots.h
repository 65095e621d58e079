#pragma once

#include "records/rows.h"
#include "json/json.h"

namespace mnemara {

// A deck or card as a snapshot: the form the server sends them in, and the form the app
// keeps a replaced local version in. A card's "media" is its stored list; the server puts
// its own media records there instead.
Json snapshotOf(const DeckRow &deck);
Json snapshotOf(const CardRow &card);

} // namespace mnemara
