#pragma once

namespace mnemara {

class Store;

// Creates the schema in a new file or upgrades an older one to the current version.
// Runs as one transaction: a failed step leaves the file, and its stored version, as
// they were.
void bringSchemaUpToDate(Store &store);

// Creates the derived search structures when they are missing (a new file, an upgraded
// one, or one whose structures were dropped), filling them from the cards.
void ensureDerivedStructures(Store &store);

} // namespace mnemara
