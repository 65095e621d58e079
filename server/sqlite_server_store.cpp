#include "sqlite_server_store.h"

#include "crypto.h"
#include "sqlite/statement_helpers.h"

#include <QDir>

#include <array>
#include <stdexcept>

namespace mnemara::server {

namespace {

// Each entry upgrades the file by one version; a file never goes back.
const std::array schemaSteps{
    // 1: accounts, sign-in, content with its change log, reviews, audio, audit log.
    R"sql(
CREATE TABLE users (
  id TEXT PRIMARY KEY,
  email TEXT NOT NULL UNIQUE,
  role TEXT NOT NULL DEFAULT 'user',
  lang TEXT,
  sr_algorithm TEXT NOT NULL DEFAULT 'sm2',
  fsrs_w TEXT,
  theme TEXT,
  seed_color TEXT,
  dynamic_color INTEGER,
  contrast TEXT,
  banned INTEGER NOT NULL DEFAULT 0,
  banned_reason TEXT,
  created_at TEXT NOT NULL,
  last_login_at TEXT
);
CREATE TABLE login_codes (
  email TEXT PRIMARY KEY,
  code_hash TEXT NOT NULL,
  expires_at TEXT NOT NULL,
  failed_attempts INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE code_requests (email TEXT NOT NULL, requested_at TEXT NOT NULL);
CREATE INDEX idx_code_requests ON code_requests (email, requested_at);
CREATE TABLE sessions (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL,
  device_id TEXT NOT NULL,
  device_name TEXT NOT NULL,
  created_at TEXT NOT NULL,
  revoked_at TEXT
);
CREATE INDEX idx_sessions_user ON sessions (user_id);
CREATE TABLE refresh_tokens (
  token_hash TEXT PRIMARY KEY,
  session_id TEXT NOT NULL,
  expires_at TEXT NOT NULL,
  used_at TEXT
);
CREATE INDEX idx_refresh_tokens_session ON refresh_tokens (session_id);
CREATE TABLE access_tokens (
  token_hash TEXT PRIMARY KEY,
  session_id TEXT NOT NULL,
  expires_at TEXT NOT NULL
);
CREATE INDEX idx_access_tokens_session ON access_tokens (session_id);
CREATE TABLE decks (
  user_id TEXT NOT NULL,
  id TEXT NOT NULL,
  name TEXT NOT NULL,
  description TEXT NOT NULL,
  color TEXT NOT NULL,
  language TEXT NOT NULL,
  translation_language TEXT NOT NULL,
  version INTEGER NOT NULL,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  PRIMARY KEY (user_id, id)
);
CREATE TABLE cards (
  user_id TEXT NOT NULL,
  id TEXT NOT NULL,
  deck_id TEXT NOT NULL,
  card_type TEXT NOT NULL,
  fields_json TEXT NOT NULL,
  tags_json TEXT NOT NULL,
  tts_media_id TEXT,
  tts_media_slug TEXT,
  version INTEGER NOT NULL,
  sched_json TEXT NOT NULL,
  due TEXT NOT NULL,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  PRIMARY KEY (user_id, id)
);
CREATE INDEX idx_cards_deck ON cards (user_id, deck_id);
CREATE TABLE tombstones (
  user_id TEXT NOT NULL,
  entity_type TEXT NOT NULL,
  entity_id TEXT NOT NULL,
  version INTEGER NOT NULL,
  operation_id TEXT NOT NULL,
  deleted_at TEXT NOT NULL,
  PRIMARY KEY (user_id, entity_type, entity_id)
);
CREATE TABLE changes (
  seq INTEGER PRIMARY KEY AUTOINCREMENT,
  user_id TEXT NOT NULL,
  entity_type TEXT NOT NULL,
  entity_id TEXT NOT NULL,
  UNIQUE (user_id, entity_type, entity_id)
);
CREATE INDEX idx_changes_user_seq ON changes (user_id, seq);
CREATE TABLE applied_ops (
  user_id TEXT NOT NULL,
  operation_id TEXT NOT NULL,
  entity_type TEXT NOT NULL,
  entity_id TEXT NOT NULL,
  applied_at TEXT NOT NULL,
  PRIMARY KEY (user_id, operation_id)
);
CREATE TABLE reviews (
  user_id TEXT NOT NULL,
  operation_id TEXT NOT NULL,
  card_id TEXT NOT NULL,
  device_id TEXT NOT NULL,
  rating INTEGER NOT NULL,
  card_version INTEGER NOT NULL,
  reviewed_at TEXT NOT NULL,
  received_at TEXT NOT NULL,
  PRIMARY KEY (user_id, operation_id)
);
CREATE INDEX idx_reviews_received ON reviews (received_at);
CREATE TABLE media (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL,
  card_id TEXT NOT NULL,
  kind TEXT NOT NULL,
  status TEXT NOT NULL,
  mime_type TEXT NOT NULL,
  file_name TEXT NOT NULL,
  created_at TEXT NOT NULL
);
CREATE INDEX idx_media_card ON media (user_id, card_id);
CREATE TABLE tts_jobs (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL,
  card_id TEXT NOT NULL,
  locale TEXT NOT NULL,
  status TEXT NOT NULL,
  media_id TEXT,
  error TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE INDEX idx_tts_jobs_user ON tts_jobs (user_id, created_at);
CREATE TABLE audit_events (
  seq INTEGER PRIMARY KEY AUTOINCREMENT,
  id TEXT NOT NULL,
  action TEXT NOT NULL,
  actor_user_id TEXT NOT NULL,
  target_user_id TEXT NOT NULL,
  before_json TEXT NOT NULL,
  after_json TEXT NOT NULL,
  created_at TEXT NOT NULL
);
)sql",
    // 2: a used refresh token remembers its one retry.
    "ALTER TABLE refresh_tokens ADD COLUMN retried INTEGER NOT NULL DEFAULT 0;",
    // 3: what each account's content weighs against its quota, kept up to date on every save.
    R"sql(
ALTER TABLE users ADD COLUMN content_bytes INTEGER NOT NULL DEFAULT 0;
UPDATE users SET content_bytes =
  COALESCE((SELECT SUM(length(CAST(name AS BLOB)) + length(CAST(description AS BLOB)))
            FROM decks WHERE decks.user_id = users.id), 0)
  + COALESCE((SELECT SUM(length(CAST(fields_json AS BLOB)) + length(CAST(tags_json AS BLOB)))
              FROM cards WHERE cards.user_id = users.id), 0);
)sql",
    // 4: applied operations are forgotten after a while, oldest first.
    "CREATE INDEX idx_applied_ops_time ON applied_ops (applied_at);",
    // 5: the review log keeps what statistics need: the deck the card was in, the days since
    // the card's previous review, the interval it had and the algorithm; `seq` orders each
    // user's log for devices that read it in pages. Earlier reviews get their card's present
    // deck and the days computed from the log itself; the rest stays empty.
    R"sql(
ALTER TABLE reviews ADD COLUMN deck_id TEXT;
ALTER TABLE reviews ADD COLUMN elapsed_days REAL;
ALTER TABLE reviews ADD COLUMN previous_interval REAL;
ALTER TABLE reviews ADD COLUMN algorithm TEXT;
ALTER TABLE reviews ADD COLUMN seq INTEGER;
CREATE INDEX idx_reviews_user_card_time ON reviews (user_id, card_id, reviewed_at);
UPDATE reviews SET
  deck_id = (SELECT deck_id FROM cards WHERE cards.user_id = reviews.user_id AND cards.id = reviews.card_id),
  elapsed_days = julianday(reviewed_at) - julianday(
    (SELECT MAX(earlier.reviewed_at) FROM reviews AS earlier
     WHERE earlier.user_id = reviews.user_id AND earlier.card_id = reviews.card_id
       AND earlier.reviewed_at < reviews.reviewed_at)),
  seq = rowid;
CREATE INDEX idx_reviews_user_seq ON reviews (user_id, seq);
)sql",
    // 6: FSRS weights fitted to each user's log, in the background; the user's record keeps
    // what the last fit measured.
    R"sql(
ALTER TABLE users ADD COLUMN fsrs_fit TEXT;
CREATE TABLE fsrs_fits (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL,
  status TEXT NOT NULL,
  progress REAL NOT NULL DEFAULT 0,
  attempts INTEGER NOT NULL DEFAULT 0,
  weights_before TEXT,
  result_json TEXT,
  error TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE INDEX idx_fsrs_fits_user ON fsrs_fits (user_id, created_at);
)sql",
    // 7: change versions and log places handed out per user from a counter row, as on
    // PostgreSQL, where several processes write at once: `changes.seq` and `reviews.seq` are
    // unique per user. Every counter starts at the highest sequence number yet, so the
    // cursors devices hold stay below everything handed out later.
    R"sql(
CREATE TABLE user_versions (
  user_id TEXT PRIMARY KEY,
  last_version INTEGER NOT NULL DEFAULT 0,
  last_review INTEGER NOT NULL DEFAULT 0
);
INSERT INTO user_versions (user_id, last_version, last_review)
  SELECT id, (SELECT COALESCE(MAX(seq), 0) FROM changes), (SELECT COALESCE(MAX(seq), 0) FROM reviews) FROM users;
CREATE TABLE changes_per_user (
  user_id TEXT NOT NULL,
  entity_type TEXT NOT NULL,
  entity_id TEXT NOT NULL,
  seq INTEGER NOT NULL,
  PRIMARY KEY (user_id, entity_type, entity_id)
);
INSERT INTO changes_per_user (user_id, entity_type, entity_id, seq)
  SELECT user_id, entity_type, entity_id, seq FROM changes;
DROP TABLE changes;
ALTER TABLE changes_per_user RENAME TO changes;
CREATE UNIQUE INDEX idx_changes_user_seq ON changes (user_id, seq);
DROP INDEX idx_reviews_user_seq;
CREATE UNIQUE INDEX idx_reviews_user_seq ON reviews (user_id, seq);
)sql",
    // 8: what several server processes share (they kept it in memory): the sign-in limits,
    // one row per limit and client to take turns on and one per event in the window; jobs
    // claimed from the tables until a deadline, speech jobs in turns of their users.
    R"sql(
ALTER TABLE tts_jobs ADD COLUMN claim_turn INTEGER;
ALTER TABLE tts_jobs ADD COLUMN deadline TEXT;
CREATE INDEX idx_tts_jobs_status ON tts_jobs (status, created_at);
CREATE INDEX idx_tts_jobs_turn ON tts_jobs (user_id, claim_turn);
ALTER TABLE fsrs_fits ADD COLUMN deadline TEXT;
CREATE INDEX idx_fsrs_fits_status ON fsrs_fits (status, created_at);
CREATE TABLE rate_keys (name TEXT NOT NULL, client_key TEXT NOT NULL, PRIMARY KEY (name, client_key));
CREATE TABLE rate_events (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  client_key TEXT NOT NULL,
  at INTEGER NOT NULL
);
CREATE INDEX idx_rate_events_key ON rate_events (name, client_key, at);
CREATE INDEX idx_rate_events_time ON rate_events (name, at);
)sql",
    // 9: a review can be taken back: it keeps its card's schedule before and after it, and a
    // review taken back leaves the log for a removal, numbered from the same counter as the
    // reviews, so that devices reading the log learn of it in order. Reviews stored before
    // keep no schedule and cannot be taken back.
    R"sql(
ALTER TABLE reviews ADD COLUMN before_sched TEXT;
ALTER TABLE reviews ADD COLUMN before_due TEXT;
ALTER TABLE reviews ADD COLUMN after_sched TEXT;
CREATE TABLE review_removals (
  user_id TEXT NOT NULL,
  operation_id TEXT NOT NULL,
  card_id TEXT NOT NULL,
  seq INTEGER NOT NULL,
  removed_at TEXT NOT NULL,
  PRIMARY KEY (user_id, operation_id)
);
CREATE UNIQUE INDEX idx_review_removals_user_seq ON review_removals (user_id, seq);
)sql",
};

std::int64_t userVersion(SqliteConnection &connection)
{
    return sql::integerOrZero(connection.prepare("PRAGMA user_version"));
}

} // namespace

int SqliteServerStore::schemaVersion()
{
    return int(schemaSteps.size());
}

SqliteServerStore::SqliteServerStore(const QString &path) : connection_(path), session_(connection_)
{
    connection_.exec("PRAGMA journal_mode = WAL");
    // An acknowledged push or review must survive a power loss: every commit reaches the
    // disk before its answer goes out (a push commits once per group of operations).
    connection_.exec("PRAGMA synchronous = FULL");
    connection_.exec("PRAGMA busy_timeout = 5000");
    const std::int64_t found = userVersion(connection_);
    if (found > std::int64_t(schemaSteps.size()))
        throw std::runtime_error("the data file was written by a newer server (schema " + std::to_string(found) + ")");
    transaction([&](SqlSession &) {
        for (std::int64_t version = found; version < std::int64_t(schemaSteps.size()); ++version) {
            connection_.exec(schemaSteps[version]);
            connection_.exec(("PRAGMA user_version = " + std::to_string(version + 1)).c_str());
        }
    });
}

void SqliteServerStore::_inTransaction(const std::function<void(SqlSession &)> &work)
{
    std::lock_guard lock(mutex_);
    connection_.exec("BEGIN IMMEDIATE");
    try {
        work(session_);
        connection_.exec("COMMIT");
    } catch (...) {
        rollback();
        throw;
    }
}

QByteArray SqliteServerStore::signingSecret(const QString &dataDir)
{
    return loadOrCreateSecret(QDir(dataDir).filePath(QStringLiteral("secret.key")));
}

void SqliteServerStore::rollback() noexcept
{
    try {
        connection_.exec("ROLLBACK");
    } catch (const StoreError &) {
        // SQLite already rolled back (for example after a full disk); nothing is left open.
    }
}

} // namespace mnemara::server
