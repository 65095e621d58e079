#pragma once

#include "records/rows.h"

#include <QString>

#include <vector>

namespace mnemara {

// A deck and its cards as a document in the import format (version 1): importing it gives
// the same deck (name, description, languages) and cards (type, fields, tags).
QString exportDeckJson(const DeckRow &deck, const std::vector<CardRow> &cards);

} // namespace mnemara
