#pragma once

#include <QString>

#include <functional>
#include <string>
#include <vector>

namespace mnemara::server {

// What a copy moves: every table of the schema, each with the columns that order it (read in
// pages by them; none for tables small enough to read at once).
struct CopiedTable {
    std::string name;
    std::vector<std::string> columns;
    std::vector<std::string> key;
};
const std::vector<CopiedTable> &copiedTables();

// Moves a server's whole data from one database to another (as --database names them:
// the SQLite file of a single server to the PostgreSQL database several will share): users
// and sessions, content and its change log, reviews, media records, jobs, limits and the audit
// log, and the signing secret (SQLite's secret.key beside the file, where a server keeps it
// with the default --database; PostgreSQL's in the database), so that codes and media links
// handed out stay good (`progress` says so when there is none). Both are brought to the
// present schema first; a SQLite source must exist. Refuses a target that holds anything.
// Each user's counters end at least at the highest numbers copied, so the cursors devices
// hold keep working. `progress` hears "table: rows copied of all" now and then. Throws
// std::runtime_error naming what failed (a row holding NUL, which PostgreSQL cannot keep, by
// its values); the target is then left as far as it got (empty it before trying again).
void copyDatabase(const QString &from, const QString &to, const std::function<void(const std::string &)> &progress);

} // namespace mnemara::server
