#include "postgres_store.h"

#include "crypto.h"
#include "sql_session.h"

#include <array>
#include <stdexcept>

namespace mnemara::server {

namespace {

// Each entry upgrades the database by one version; a database never goes back. The first
// holds everything the SQLite file holds at its version 7, in PostgreSQL's types; later ones
// say which of the file's steps they follow. Change
// versions are handed out per user from `user_versions` (a push takes its user's row lock,
// so versions are handed out in commit order), never from a sequence, whose numbers are not
// transactional and would let a pull skip a change committed late. Text compares and sorts
// by its bytes ("C"), as SQLite's does: ids, timestamps and cursors order the same on both.
const std::array schemaSteps{
    R"sql(
CREATE TABLE users (
  id TEXT COLLATE "C" PRIMARY KEY,
  email TEXT COLLATE "C" NOT NULL UNIQUE,
  role TEXT COLLATE "C" NOT NULL DEFAULT 'user',
  lang TEXT COLLATE "C",
  sr_algorithm TEXT COLLATE "C" NOT NULL DEFAULT 'sm2',
  fsrs_w TEXT COLLATE "C",
  theme TEXT COLLATE "C",
  seed_color TEXT COLLATE "C",
  dynamic_color BIGINT,
  contrast TEXT COLLATE "C",
  banned BIGINT NOT NULL DEFAULT 0,
  banned_reason TEXT COLLATE "C",
  created_at TEXT COLLATE "C" NOT NULL,
  last_login_at TEXT COLLATE "C",
  content_bytes BIGINT NOT NULL DEFAULT 0,
  fsrs_fit TEXT COLLATE "C"
);
CREATE TABLE user_versions (
  user_id TEXT COLLATE "C" PRIMARY KEY,
  last_version BIGINT NOT NULL DEFAULT 0,
  last_review BIGINT NOT NULL DEFAULT 0
);
CREATE TABLE login_codes (
  email TEXT COLLATE "C" PRIMARY KEY,
  code_hash TEXT COLLATE "C" NOT NULL,
  expires_at TEXT COLLATE "C" NOT NULL,
  failed_attempts BIGINT NOT NULL DEFAULT 0
);
CREATE TABLE code_requests (email TEXT COLLATE "C" NOT NULL, requested_at TEXT COLLATE "C" NOT NULL);
CREATE INDEX idx_code_requests ON code_requests (email, requested_at);
CREATE TABLE sessions (
  id TEXT COLLATE "C" PRIMARY KEY,
  user_id TEXT COLLATE "C" NOT NULL,
  device_id TEXT COLLATE "C" NOT NULL,
  device_name TEXT COLLATE "C" NOT NULL,
  created_at TEXT COLLATE "C" NOT NULL,
  revoked_at TEXT COLLATE "C"
);
CREATE INDEX idx_sessions_user ON sessions (user_id);
CREATE TABLE refresh_tokens (
  token_hash TEXT COLLATE "C" PRIMARY KEY,
  session_id TEXT COLLATE "C" NOT NULL,
  expires_at TEXT COLLATE "C" NOT NULL,
  used_at TEXT COLLATE "C",
  retried BIGINT NOT NULL DEFAULT 0
);
CREATE INDEX idx_refresh_tokens_session ON refresh_tokens (session_id);
CREATE TABLE access_tokens (
  token_hash TEXT COLLATE "C" PRIMARY KEY,
  session_id TEXT COLLATE "C" NOT NULL,
  expires_at TEXT COLLATE "C" NOT NULL
);
CREATE INDEX idx_access_tokens_session ON access_tokens (session_id);
CREATE TABLE decks (
  user_id TEXT COLLATE "C" NOT NULL,
  id TEXT COLLATE "C" NOT NULL,
  name TEXT COLLATE "C" NOT NULL,
  description TEXT COLLATE "C" NOT NULL,
  color TEXT COLLATE "C" NOT NULL,
  language TEXT COLLATE "C" NOT NULL,
  translation_language TEXT COLLATE "C" NOT NULL,
  version BIGINT NOT NULL,
  created_at TEXT COLLATE "C" NOT NULL,
  updated_at TEXT COLLATE "C" NOT NULL,
  PRIMARY KEY (user_id, id)
);
CREATE TABLE cards (
  user_id TEXT COLLATE "C" NOT NULL,
  id TEXT COLLATE "C" NOT NULL,
  deck_id TEXT COLLATE "C" NOT NULL,
  card_type TEXT COLLATE "C" NOT NULL,
  fields_json TEXT COLLATE "C" NOT NULL,
  tags_json TEXT COLLATE "C" NOT NULL,
  tts_media_id TEXT COLLATE "C",
  tts_media_slug TEXT COLLATE "C",
  version BIGINT NOT NULL,
  sched_json TEXT COLLATE "C" NOT NULL,
  due TEXT COLLATE "C" NOT NULL,
  created_at TEXT COLLATE "C" NOT NULL,
  updated_at TEXT COLLATE "C" NOT NULL,
  PRIMARY KEY (user_id, id)
);
CREATE INDEX idx_cards_deck ON cards (user_id, deck_id);
CREATE TABLE tombstones (
  user_id TEXT COLLATE "C" NOT NULL,
  entity_type TEXT COLLATE "C" NOT NULL,
  entity_id TEXT COLLATE "C" NOT NULL,
  version BIGINT NOT NULL,
  operation_id TEXT COLLATE "C" NOT NULL,
  deleted_at TEXT COLLATE "C" NOT NULL,
  PRIMARY KEY (user_id, entity_type, entity_id)
);
CREATE TABLE changes (
  user_id TEXT COLLATE "C" NOT NULL,
  entity_type TEXT COLLATE "C" NOT NULL,
  entity_id TEXT COLLATE "C" NOT NULL,
  seq BIGINT NOT NULL,
  PRIMARY KEY (user_id, entity_type, entity_id)
);
CREATE UNIQUE INDEX idx_changes_user_seq ON changes (user_id, seq);
CREATE TABLE applied_ops (
  user_id TEXT COLLATE "C" NOT NULL,
  operation_id TEXT COLLATE "C" NOT NULL,
  entity_type TEXT COLLATE "C" NOT NULL,
  entity_id TEXT COLLATE "C" NOT NULL,
  applied_at TEXT COLLATE "C" NOT NULL,
  PRIMARY KEY (user_id, operation_id)
);
CREATE INDEX idx_applied_ops_time ON applied_ops (applied_at);
CREATE TABLE reviews (
  user_id TEXT COLLATE "C" NOT NULL,
  operation_id TEXT COLLATE "C" NOT NULL,
  card_id TEXT COLLATE "C" NOT NULL,
  device_id TEXT COLLATE "C" NOT NULL,
  rating BIGINT NOT NULL,
  card_version BIGINT NOT NULL,
  reviewed_at TEXT COLLATE "C" NOT NULL,
  received_at TEXT COLLATE "C" NOT NULL,
  deck_id TEXT COLLATE "C",
  elapsed_days DOUBLE PRECISION,
  previous_interval DOUBLE PRECISION,
  algorithm TEXT COLLATE "C",
  seq BIGINT,
  PRIMARY KEY (user_id, operation_id)
);
CREATE INDEX idx_reviews_received ON reviews (received_at);
CREATE INDEX idx_reviews_user_card_time ON reviews (user_id, card_id, reviewed_at);
CREATE UNIQUE INDEX idx_reviews_user_seq ON reviews (user_id, seq);
CREATE TABLE media (
  id TEXT COLLATE "C" PRIMARY KEY,
  user_id TEXT COLLATE "C" NOT NULL,
  card_id TEXT COLLATE "C" NOT NULL,
  kind TEXT COLLATE "C" NOT NULL,
  status TEXT COLLATE "C" NOT NULL,
  mime_type TEXT COLLATE "C" NOT NULL,
  file_name TEXT COLLATE "C" NOT NULL,
  created_at TEXT COLLATE "C" NOT NULL
);
CREATE INDEX idx_media_card ON media (user_id, card_id);
CREATE TABLE tts_jobs (
  id TEXT COLLATE "C" PRIMARY KEY,
  user_id TEXT COLLATE "C" NOT NULL,
  card_id TEXT COLLATE "C" NOT NULL,
  locale TEXT COLLATE "C" NOT NULL,
  status TEXT COLLATE "C" NOT NULL,
  media_id TEXT COLLATE "C",
  error TEXT COLLATE "C",
  created_at TEXT COLLATE "C" NOT NULL,
  updated_at TEXT COLLATE "C" NOT NULL
);
CREATE INDEX idx_tts_jobs_user ON tts_jobs (user_id, created_at);
CREATE TABLE audit_events (
  seq BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
  id TEXT COLLATE "C" NOT NULL,
  action TEXT COLLATE "C" NOT NULL,
  actor_user_id TEXT COLLATE "C" NOT NULL,
  target_user_id TEXT COLLATE "C" NOT NULL,
  before_json TEXT COLLATE "C" NOT NULL,
  after_json TEXT COLLATE "C" NOT NULL,
  created_at TEXT COLLATE "C" NOT NULL
);
CREATE TABLE fsrs_fits (
  id TEXT COLLATE "C" PRIMARY KEY,
  user_id TEXT COLLATE "C" NOT NULL,
  status TEXT COLLATE "C" NOT NULL,
  progress DOUBLE PRECISION NOT NULL DEFAULT 0,
  attempts BIGINT NOT NULL DEFAULT 0,
  weights_before TEXT COLLATE "C",
  result_json TEXT COLLATE "C",
  error TEXT COLLATE "C",
  created_at TEXT COLLATE "C" NOT NULL,
  updated_at TEXT COLLATE "C" NOT NULL
);
CREATE INDEX idx_fsrs_fits_user ON fsrs_fits (user_id, created_at);
)sql",
    // 2: what every server shares (the SQLite file's step 8): the sign-in limits, the jobs'
    // claims; and the secret every server signs with.
    R"sql(
ALTER TABLE tts_jobs ADD COLUMN claim_turn BIGINT;
ALTER TABLE tts_jobs ADD COLUMN deadline TEXT COLLATE "C";
CREATE INDEX idx_tts_jobs_status ON tts_jobs (status, created_at);
CREATE INDEX idx_tts_jobs_turn ON tts_jobs (user_id, claim_turn);
ALTER TABLE fsrs_fits ADD COLUMN deadline TEXT COLLATE "C";
CREATE INDEX idx_fsrs_fits_status ON fsrs_fits (status, created_at);
CREATE TABLE rate_keys (
  name TEXT COLLATE "C" NOT NULL,
  client_key TEXT COLLATE "C" NOT NULL,
  PRIMARY KEY (name, client_key)
);
CREATE TABLE rate_events (
  id TEXT COLLATE "C" PRIMARY KEY,
  name TEXT COLLATE "C" NOT NULL,
  client_key TEXT COLLATE "C" NOT NULL,
  at BIGINT NOT NULL
);
CREATE INDEX idx_rate_events_key ON rate_events (name, client_key, at);
CREATE INDEX idx_rate_events_time ON rate_events (name, at);
CREATE TABLE server_settings (name TEXT COLLATE "C" PRIMARY KEY, value TEXT COLLATE "C" NOT NULL);
)sql",
    // 3: reviews that can be taken back (the SQLite file's step 9).
    R"sql(
ALTER TABLE reviews ADD COLUMN before_sched TEXT COLLATE "C";
ALTER TABLE reviews ADD COLUMN before_due TEXT COLLATE "C";
ALTER TABLE reviews ADD COLUMN after_sched TEXT COLLATE "C";
CREATE TABLE review_removals (
  user_id TEXT COLLATE "C" NOT NULL,
  operation_id TEXT COLLATE "C" NOT NULL,
  card_id TEXT COLLATE "C" NOT NULL,
  seq BIGINT NOT NULL,
  removed_at TEXT COLLATE "C" NOT NULL,
  PRIMARY KEY (user_id, operation_id)
);
CREATE UNIQUE INDEX idx_review_removals_user_seq ON review_removals (user_id, seq);
)sql",
};

// Held for the length of a migration, so servers starting together upgrade once.
constexpr std::int64_t migrationLock = 0x6d6e656d61726131;  // "mnemara1"

void migrate(pg::Connection &db)
{
    // SQLite keeps any text as UTF-8; a database in another encoding would refuse some (or,
    // as SQL_ASCII, take bytes it cannot compare as text).
    if (const QString encoding = db.run("SELECT current_setting('server_encoding')").text(0, 0);
        encoding != QLatin1String("UTF8"))
        throw std::runtime_error("the database keeps text as " + encoding.toStdString() + ", not UTF8");
    pg::Transaction tx(db);
    db.run("SELECT pg_advisory_xact_lock($1)", migrationLock);
    db.exec("CREATE TABLE IF NOT EXISTS schema_version (version BIGINT NOT NULL)");
    const pg::Result found = db.run("SELECT version FROM schema_version");
    const std::int64_t version = found.rows() > 0 ? found.integer(0, 0) : 0;
    if (version > std::int64_t(schemaSteps.size()))
        throw std::runtime_error("the database was written by a newer server (schema " + std::to_string(version) + ")");
    for (std::int64_t step = version; step < std::int64_t(schemaSteps.size()); ++step)
        db.exec(schemaSteps[std::size_t(step)]);
    if (found.rows() == 0)
        db.run("INSERT INTO schema_version (version) VALUES ($1)", std::int64_t(schemaSteps.size()));
    else
        db.run("UPDATE schema_version SET version = $1", std::int64_t(schemaSteps.size()));
    tx.commit();
}

} // namespace

int PostgresStore::schemaVersion()
{
    return int(schemaSteps.size());
}

PostgresStore::PostgresStore(const std::string &conninfo, int connections) : conninfo_(conninfo)
{
    for (int i = 0; i < std::max(connections, 1); ++i) {
        connections_.push_back(std::make_unique<pg::Connection>(conninfo_));
        free_.push_back(connections_.size() - 1);
    }
    migrate(*connections_.front());
}

QByteArray PostgresStore::signingSecret(const QString &)
{
    return transaction([](SqlSession &db) {
        db.execute("INSERT INTO server_settings (name, value) VALUES ('secret', $1) ON CONFLICT (name) DO NOTHING",
                   randomToken(48));
        return db.query("SELECT value FROM server_settings WHERE name = 'secret'").text(0, 0).toUtf8();
    });
}

void PostgresStore::_inTransaction(const std::function<void(SqlSession &)> &work)
{
    Lease lease(*this);
    pg::Connection &connection = *connections_[lease.index];
    pg::Transaction tx(connection);
    PostgresSession session(connection);
    work(session);
    tx.commit();
}

PostgresStore::Lease::Lease(PostgresStore &store) : store(store)
{
    {
        std::unique_lock lock(store.mutex_);
        store.released_.wait(lock, [&] { return !store.free_.empty(); });
        index = store.free_.back();
        store.free_.pop_back();
    }
    // One left broken (the database was out of reach when it went back) is opened again
    // now; while that fails, the unit of work fails with the reason.
    if (!store.connections_[index]->healthy()) {
        try {
            auto fresh = std::make_unique<pg::Connection>(store.conninfo_);
            std::lock_guard lock(store.mutex_);
            store.connections_[index] = std::move(fresh);
        } catch (...) {
            {
                std::lock_guard lock(store.mutex_);
                store.free_.push_back(index);
            }
            store.released_.notify_one();
            throw;
        }
    }
}

PostgresStore::Lease::~Lease()
{
    // A connection the database dropped (a restart, a failover) is opened again for the
    // next unit of work; until that works the old one goes back and fails fast.
    // So is one a unit of work left inside a transaction.
    std::unique_ptr<pg::Connection> fresh;
    const pg::Connection &used = *store.connections_[index];
    if (!used.healthy() || used.transactionStatus() != PQTRANS_IDLE) {
        try {
            fresh = std::make_unique<pg::Connection>(store.conninfo_);
        } catch (...) {
        }
    }
    {
        std::lock_guard lock(store.mutex_);
        if (fresh)
            store.connections_[index] = std::move(fresh);
        store.free_.push_back(index);
    }
    store.released_.notify_one();
}

} // namespace mnemara::server
