/*
 * Copies a server's tables and its signing secret into an empty database. copyDatabase checks both
 * ends, walks copiedTables inside one source transaction with copyTable, compares row counts,
 * raises the per-user counters and carries the secret over last. The target commits page by page,
 * so a failure can leave rows behind, and a rerun then refuses until the target is emptied. The
 * column lists in copiedTables drive both the SELECT and the INSERT, so a column not listed there
 * is not copied.
 */
#include "copy_database.h"

#include "printable.h"
#include "server_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <stdexcept>

namespace mnemara::server {

namespace {

constexpr int rowsPerPage = 1'000;

std::string joined(const std::vector<std::string> &names, const std::string &separator = ", ")
{
    std::string text;
    for (const std::string &name : names)
        text += (text.empty() ? "" : separator) + name;
    return text;
}

// "$first, $first+1, …" for `count` parameters.
std::string parameters(std::size_t count, std::size_t first = 1)
{
    std::vector<std::string> numbered;
    for (std::size_t i = 0; i < count; ++i)
        numbered.push_back("$" + std::to_string(first + i));
    return joined(numbered);
}

// The table name goes into the SQL as it stands, since a name cannot be a bound parameter; the
// callers here take it from copiedTables.
std::int64_t rowCount(SqlSession &db, const std::string &table)
{
    return db.query("SELECT COUNT(*) FROM " + table).integerOrZero();
}

// One table, page by page in the order of its key (all at once without one), each page in
// a transaction of its own on the target.
void copyTable(SqlSession &source, ServerStore &target, const CopiedTable &table,
               const std::function<void(const std::string &)> &progress)
{
    const std::int64_t total = rowCount(source, table.name);
    const std::string columns = joined(table.columns);
    const std::string insert =
        "INSERT INTO " + table.name + " (" + columns + ") VALUES (" + parameters(table.columns.size()) + ")";
    std::vector<SqlValue> after;  // the key of the last row copied
    std::int64_t copied = 0;
    for (;;) {
        std::string select = "SELECT " + columns + " FROM " + table.name;
        if (!table.key.empty()) {
            // With the key (user_id, id) this adds WHERE (user_id, id) > ($1, $2). Such a
            // comparison goes column by column as ORDER BY does, so each page starts right after
            // the last row copied. On the first page `after` is empty and the SELECT has no
            // parameters.
            if (!after.empty())
                select += " WHERE (" + joined(table.key) + ") > (" + parameters(table.key.size()) + ")";
            select += " ORDER BY " + joined(table.key) + " LIMIT " + std::to_string(rowsPerPage);
        }
        const SqlRows rows = source.query(select, after);
        target.transaction([&](SqlSession &db) {
            for (int r = 0; r < rows.size(); ++r) {
                std::vector<SqlValue> values;
                for (std::size_t c = 0; c < table.columns.size(); ++c)
                    values.push_back(rows[r].value(int(c)));
                try {
                    db.execute(insert, values);
                } catch (const UnstorableText &) {
                    // Stored by a server from before NUL was refused: the operator mends it.
                    std::string row;
                    // Each value goes with its column name, so that the operator can find the row.
                    for (std::size_t c = 0; c < table.columns.size(); ++c)
                        row += (c ? ", " : "") + table.columns[c] + " " + rows[r].text(int(c)).toStdString();
                    throw std::runtime_error(table.name + ": a row holds the NUL character, which PostgreSQL cannot "
                                             "keep (" + printableCut(row, 300) + ")");
                }
            }
        });
        copied += rows.size();
        progress(table.name + ": " + std::to_string(copied) + " of " + std::to_string(total));
        // A short page is the last one: 2,500 rows come as 1,000, 1,000 and 500, while exactly
        // 2,000 need a third, empty page to end the loop. A table without a key was read whole by
        // the first query and must stop here, as a second round would insert it all again.
        if (table.key.empty() || rows.size() < rowsPerPage)
            return;
        after.clear();
        const SqlRow last = rows[rows.size() - 1];
        for (const std::string &key : table.key) {
            // Values are taken by position, so each key column must also stand in table.columns; a
            // missing one would give an index past the last column. For decks, user_id is at 0 and
            // id at 1.
            const auto at = std::find(table.columns.begin(), table.columns.end(), key) - table.columns.begin();
            after.push_back(last.value(int(at)));
        }
    }
}

// The secret a server on `url` signs with, if it made one: SQLite's in secret.key beside
// the file (where a server keeps it with the default --database), PostgreSQL's in its
// settings table.
std::optional<QString> signingSecretOf(ServerStore &store, const QString &url)
{
    if (const auto path = sqlitePathOf(url)) {
        QFile file(QFileInfo(*path).dir().filePath(QStringLiteral("secret.key")));
        if (!file.exists())
            return std::nullopt;
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot read " + file.fileName().toStdString());
        const QByteArray bytes = file.readAll();
        const QString text = QString::fromUtf8(bytes);
        // Bytes that are not valid UTF-8 turn into replacement characters and no longer match when
        // encoded again. storable is asked because the secret may go into a database column as
        // text.
        if (text.toUtf8() != bytes || !SqlSession::storable(text))
            throw std::runtime_error(file.fileName().toStdString() + " does not hold a secret in text");
        return text;
    }
    return store.transaction([](SqlSession &db) {
        return db.query("SELECT value FROM server_settings WHERE name = 'secret'").single([](const SqlRow &row) {
            return row.text(0);
        });
    });
}

// Written before any server on the copy signs anything (one started on the empty database
// made a secret of its own: nothing it signed is worth keeping).
void keepSigningSecret(ServerStore &store, const QString &url, const QString &secret)
{
    if (const auto path = sqlitePathOf(url)) {
        QFile file(QFileInfo(*path).dir().filePath(QStringLiteral("secret.key")));
        // Permissions are narrowed while the file is still empty, so the secret is written only
        // once the file is the owner's alone. flush brings out write errors that buffering would
        // otherwise hide until the file closes.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
            || file.write(secret.toUtf8()) < 0 || !file.flush())
            throw std::runtime_error("cannot write " + file.fileName().toStdString());
        return;
    }
    store.transaction([&](SqlSession &db) {
        db.execute("INSERT INTO server_settings (name, value) VALUES ('secret', $1) "
                   "ON CONFLICT (name) DO UPDATE SET value = excluded.value",
                   secret);
    });
}

} // namespace

// The order matters for rows that point at others: users come before the tables with a user_id,
// sessions before their tokens and decks before cards. A new table or column has to be added here
// as well, as nothing asks the database for its own list.
const std::vector<CopiedTable> &copiedTables()
{
    // Built once on first use, so the returned reference stays valid while the program runs.
    static const std::vector<CopiedTable> tables{
        {"users",
         {"id", "email", "role", "lang", "sr_algorithm", "fsrs_w", "theme", "seed_color", "dynamic_color", "contrast",
          "banned", "banned_reason", "created_at", "last_login_at", "content_bytes", "fsrs_fit"},
         {"id"}},
        {"user_versions", {"user_id", "last_version", "last_review"}, {"user_id"}},
        {"login_codes", {"email", "code_hash", "expires_at", "failed_attempts"}, {"email"}},
        {"code_requests", {"email", "requested_at"}, {}},  // the last day's only
        {"sessions", {"id", "user_id", "device_id", "device_name", "created_at", "revoked_at"}, {"id"}},
        {"refresh_tokens", {"token_hash", "session_id", "expires_at", "used_at", "retried"}, {"token_hash"}},
        {"access_tokens", {"token_hash", "session_id", "expires_at"}, {"token_hash"}},
        {"decks",
         {"user_id", "id", "name", "description", "color", "language", "translation_language", "version", "created_at",
          "updated_at"},
         {"user_id", "id"}},
        {"cards",
         {"user_id", "id", "deck_id", "card_type", "fields_json", "tags_json", "tts_media_id", "tts_media_slug", "version",
          "sched_json", "due", "created_at", "updated_at"},
         {"user_id", "id"}},
        {"tombstones",
         {"user_id", "entity_type", "entity_id", "version", "operation_id", "deleted_at"},
         {"user_id", "entity_type", "entity_id"}},
        {"changes", {"user_id", "entity_type", "entity_id", "seq"}, {"user_id", "entity_type", "entity_id"}},
        {"applied_ops",
         {"user_id", "operation_id", "entity_type", "entity_id", "applied_at"},
         {"user_id", "operation_id"}},
        {"reviews",
         {"user_id", "operation_id", "card_id", "device_id", "rating", "card_version", "reviewed_at", "received_at",
          "deck_id", "elapsed_days", "previous_interval", "algorithm", "seq", "before_sched", "before_due",
          "after_sched"},
         {"user_id", "operation_id"}},
        {"review_removals", {"user_id", "operation_id", "card_id", "seq", "removed_at"}, {"user_id", "operation_id"}},
        {"media", {"id", "user_id", "card_id", "kind", "status", "mime_type", "file_name", "created_at"}, {"id"}},
        {"tts_jobs",
         {"id", "user_id", "card_id", "locale", "status", "media_id", "error", "created_at", "updated_at", "claim_turn",
          "deadline"},
         {"id"}},
        {"audit_events",
         {"seq", "id", "action", "actor_user_id", "target_user_id", "before_json", "after_json", "created_at"},
         {"seq"}},
        {"fsrs_fits",
         {"id", "user_id", "status", "progress", "attempts", "weights_before", "result_json", "error", "created_at",
          "updated_at", "deadline"},
         {"id"}},
        {"rate_keys", {"name", "client_key"}, {"name", "client_key"}},
        {"rate_events", {"id", "name", "client_key", "at"}, {"id"}},
    };
    return tables;
}

void copyDatabase(const QString &from, const QString &to, const std::function<void(const std::string &)> &progress)
{
    if (from == to)
        throw std::runtime_error("--from and --to name the same database");
    // Opening a SQLite path makes the file: a mistyped one would copy nothing, "successfully".
    if (const auto path = sqlitePathOf(from); path && !QFileInfo(*path).isFile())
        throw std::runtime_error("there is no data file at " + path->toStdString());
    const std::unique_ptr<ServerStore> source = openServerStore(from, 1);
    const std::unique_ptr<ServerStore> target = openServerStore(to, 1);
    // All tables are checked before the first insert: a row already there could clash on a key and
    // would upset the comparison of counts below.
    target->transaction([&](SqlSession &db) {
        for (const CopiedTable &table : copiedTables())
            if (rowCount(db, table.name) > 0)
                throw std::runtime_error("the target database is not empty (" + table.name + " has rows)");
    });

    // Read in one transaction that sees one moment's data (stop the servers on the source
    // first all the same: what they write meanwhile is not copied).
    source->transaction([&](SqlSession &read) {
        // Comes before the first query of this transaction, so that totals, pages and final counts
        // see the same data.
        read.readOneMoment();
        for (const CopiedTable &table : copiedTables())
            copyTable(read, *target, table, progress);
        // Still inside the source transaction, because `read` must count the same data the pages
        // came from; on a source still in use a later count could differ.
        target->transaction([&](SqlSession &db) {
            for (const CopiedTable &table : copiedTables()) {
                const std::int64_t found = rowCount(read, table.name), written = rowCount(db, table.name);
                if (found != written)
                    throw std::runtime_error(table.name + ": " + std::to_string(found) + " rows read, "
                                             + std::to_string(written) + " written");
            }
        });
    });

    target->transaction([&](SqlSession &db) {
        // Counters at least at the highest numbers copied: cursors held stay below what
        // comes next. Every user has a row. Removals are numbered among the reviews.
        db.execute("INSERT INTO user_versions (user_id) SELECT id FROM users ON CONFLICT (user_id) DO NOTHING");
        // std::pair turns the literals into const char *, so the three pairs share a type and can
        // form one list. last_review goes through twice and ends at the higher number: from 40,
        // with reviews up to 45 and removals up to 47, it becomes 45 and then 47.
        for (const auto &[counter, table] : {std::pair("last_version", "changes"), std::pair("last_review", "reviews"),
                                             std::pair("last_review", "review_removals")}) {
            // MAX is NULL for a user without rows in the table; COALESCE makes it 0, so a counter
            // at 0 or above stays as it is.
            const std::string highest = std::string("(SELECT COALESCE(MAX(seq), 0) FROM ") + table + " WHERE "
                                        + table + ".user_id = user_versions.user_id)";
            // This only raises: a counter already above the highest row left in the table keeps
            // its value.
            db.execute(std::string("UPDATE user_versions SET ") + counter + " = " + highest + " WHERE " + counter
                       + " < " + highest);
        }
        // The audit rows were inserted with their own seq, not with numbers the target gave out.
        db.identityFollowsRows("audit_events", "seq");
    });

    // Runs after the source transaction has ended, as signingSecretOf may open one of its own. The
    // secret is read whole before the target's file is truncated, so two SQLite files in one
    // directory, which share secret.key, keep it.
    if (const auto secret = signingSecretOf(*source, from))
        keepSigningSecret(*target, to, *secret);
    else
        progress("no signing secret found (secret.key beside the data file): codes and media links handed out "
                 "before are not good on the copy");
}

} // namespace mnemara::server
