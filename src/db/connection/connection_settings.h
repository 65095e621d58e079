#pragma once

#include <array>

namespace mnemara {

class SqliteConnection;

// Settings for the application's own connection, made once as the file opens, before its
// schema is read. They change how SQLite writes the file, never what a stored value means:
// a file opened with them reads the same under a connection without them.
//  - Write-ahead log: a commit appends to the log instead of copying every changed page
//    to a rollback journal first, and readers of other connections (the tool) do not
//    block the writer.
//  - `synchronous = FULL`: every commit is on disk before it is reported, so a review
//    that was recorded survives a power loss (NORMAL may lose the last commits).
//  - A page cache of 32 MiB (the default is 2 MiB): an account of 100,000 cards keeps
//    its indexes in memory; pages are taken only as they are read.
//  - The log is cut back to 16 MiB after a checkpoint, so a large import does not leave
//    a large file behind.
//  - A writer of another process is waited for up to 5 s instead of failing at once.
//  - Temporary data in memory: a card write fires the count triggers, so each one keeps a
//    statement journal (what it changed, to undo it alone), which would otherwise go to a
//    temporary file page by page (an import of 10,000 cards wrote it half a million times).
//    Sorts without an index and index builds then take memory too; the app's queries
//    sort by index, and a rebuilt index of a million cards takes tens of megabytes.
inline constexpr std::array<const char *, 6> connectionSettings{
    "PRAGMA journal_mode = WAL",           "PRAGMA synchronous = FULL", "PRAGMA cache_size = -32768",
    "PRAGMA journal_size_limit = 16777216", "PRAGMA busy_timeout = 5000", "PRAGMA temp_store = MEMORY"};

// Applies the settings and defines the functions the schema's triggers call:
// card_stage(sched_json), the card's CardStage.
void applyConnectionSettings(SqliteConnection &connection);

} // namespace mnemara
