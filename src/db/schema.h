#pragma once

#include <array>
#include <initializer_list>
#include <string_view>

namespace mnemara {

class SqliteConnection;

namespace schema {

inline constexpr int currentVersion = 6;

// Table statements, in creation order.
inline constexpr std::string_view decks = R"(CREATE TABLE IF NOT EXISTS "decks" (
  "account_id" TEXT NOT NULL,
  "id" TEXT NOT NULL,
  "name" TEXT NOT NULL,
  "description" TEXT NOT NULL DEFAULT '',
  "color" TEXT NOT NULL DEFAULT '',
  "language" TEXT NOT NULL DEFAULT '',
  "translation_language" TEXT NOT NULL DEFAULT '',
  "version" INTEGER NOT NULL,
  "created_at" TEXT NOT NULL,
  "updated_at" TEXT NOT NULL,
  PRIMARY KEY ("account_id", "id")))";

inline constexpr std::string_view cards = R"(CREATE TABLE IF NOT EXISTS "cards" (
  "account_id" TEXT NOT NULL,
  "id" TEXT NOT NULL,
  "deck_id" TEXT NOT NULL,
  "card_type" TEXT NOT NULL,
  "fields_json" TEXT NOT NULL,
  "tags_json" TEXT NOT NULL DEFAULT '[]',
  "media_json" TEXT NOT NULL DEFAULT '[]',
  "tts_media_id" TEXT NULL,
  "tts_media_slug" TEXT NULL,
  "version" INTEGER NOT NULL,
  "sched_json" TEXT NOT NULL,
  "due" TEXT NOT NULL,
  "created_at" TEXT NOT NULL,
  "updated_at" TEXT NOT NULL,
  "search_text" TEXT NULL,
  PRIMARY KEY ("account_id", "id")))";

inline constexpr std::string_view cardTags = R"(CREATE TABLE IF NOT EXISTS "card_tags" (
  "account_id" TEXT NOT NULL,
  "card_id" TEXT NOT NULL,
  "tag" TEXT NOT NULL,
  "tag_lower" TEXT NOT NULL,
  PRIMARY KEY ("account_id", "card_id", "tag_lower")))";

inline constexpr std::string_view reviewOps = R"(CREATE TABLE IF NOT EXISTS "review_ops" (
  "account_id" TEXT NOT NULL,
  "operation_id" TEXT NOT NULL,
  "device_id" TEXT NOT NULL,
  "card_id" TEXT NOT NULL,
  "deck_id" TEXT NOT NULL,
  "rating" INTEGER NOT NULL,
  "reviewed_at" TEXT NOT NULL,
  "base_card_version" INTEGER NOT NULL,
  "status" TEXT NOT NULL,
  "before_json" TEXT NOT NULL,
  "after_json" TEXT NOT NULL,
  "attempts" INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY ("account_id", "operation_id")))";

// Every review of the account that this device knows: its own as it makes them, and every
// device's as the server's log brings them. Keyed by the review's operation id, so a review
// made here and later pulled is one row (the server's copy replaces this device's).
// `elapsed_days`: days since the card's previous review (null for its first); the deck is
// the one the card was in at review time. `arrival` grows with every row stored (a
// replaced row arrives again, with the time of the copy it replaced in `replaced_at`), so
// the statistics can read only what came since they last looked. A review taken back
// (undone) leaves no row behind, and the newest's number may be given again: what reads
// the arrivals also watches the store's count of removals.
inline constexpr std::string_view reviewLog = R"(CREATE TABLE IF NOT EXISTS "review_log" (
  "account_id" TEXT NOT NULL,
  "operation_id" TEXT NOT NULL,
  "card_id" TEXT NOT NULL,
  "deck_id" TEXT NOT NULL DEFAULT '',
  "rating" INTEGER NOT NULL,
  "reviewed_at" TEXT NOT NULL,
  "elapsed_days" REAL NULL,
  "previous_interval" REAL NULL,
  "algorithm" TEXT NOT NULL DEFAULT '',
  "arrival" INTEGER NOT NULL,
  "replaced_at" TEXT NULL,
  PRIMARY KEY ("account_id", "operation_id")))";

inline constexpr std::string_view outboxOps = R"(CREATE TABLE IF NOT EXISTS "outbox_ops" (
  "account_id" TEXT NOT NULL,
  "operation_id" TEXT NOT NULL,
  "device_id" TEXT NOT NULL,
  "client_sequence" INTEGER NOT NULL,
  "entity_type" TEXT NOT NULL,
  "entity_id" TEXT NOT NULL,
  "action" TEXT NOT NULL,
  "base_version" INTEGER NOT NULL,
  "payload_json" TEXT NULL,
  "dependencies_json" TEXT NOT NULL DEFAULT '[]',
  "status" TEXT NOT NULL,
  "attempts" INTEGER NOT NULL DEFAULT 0,
  "last_error" TEXT NULL,
  "created_at" TEXT NOT NULL,
  "base_payload_json" TEXT NULL,
  PRIMARY KEY ("account_id", "operation_id")))";

inline constexpr std::string_view conflicts = R"(CREATE TABLE IF NOT EXISTS "conflicts" (
  "account_id" TEXT NOT NULL,
  "entity_type" TEXT NOT NULL,
  "entity_id" TEXT NOT NULL,
  "kind" TEXT NOT NULL,
  "local_json" TEXT NOT NULL,
  "server_json" TEXT NOT NULL,
  "created_at" TEXT NOT NULL,
  PRIMARY KEY ("account_id", "entity_type", "entity_id")))";

inline constexpr std::string_view tombstones = R"(CREATE TABLE IF NOT EXISTS "tombstones" (
  "account_id" TEXT NOT NULL,
  "entity_type" TEXT NOT NULL,
  "entity_id" TEXT NOT NULL,
  "version" INTEGER NOT NULL,
  "operation_id" TEXT NOT NULL,
  "deleted_at" TEXT NOT NULL,
  PRIMARY KEY ("account_id", "entity_type", "entity_id")))";

inline constexpr std::string_view syncStates = R"(CREATE TABLE IF NOT EXISTS "sync_states" (
  "account_id" TEXT NOT NULL,
  "cursor" TEXT NOT NULL DEFAULT '',
  "next_client_sequence" INTEGER NOT NULL DEFAULT 1,
  "syncing" INTEGER NOT NULL DEFAULT 0 CHECK ("syncing" IN (0, 1)),
  "last_successful_sync_at" TEXT NULL,
  "last_error" TEXT NULL,
  "review_cursor" TEXT NOT NULL DEFAULT '',
  PRIMARY KEY ("account_id")))";

// Index statements.
inline constexpr std::string_view idxCardsAccountDue = "CREATE INDEX idx_cards_account_due ON cards (account_id, due)";
inline constexpr std::string_view idxCardsAccountDeck =
    "CREATE INDEX idx_cards_account_deck ON cards (account_id, deck_id)";
inline constexpr std::string_view idxCardTagsAccountTag =
    "CREATE INDEX idx_card_tags_account_tag ON card_tags (account_id, tag_lower)";
inline constexpr std::string_view idxReviewOpsAccountStatus =
    "CREATE INDEX idx_review_ops_account_status ON review_ops (account_id, status)";
inline constexpr std::string_view idxOutboxAccountStatus =
    "CREATE INDEX idx_outbox_account_status ON outbox_ops (account_id, status)";

// A card's reviews in time order: the days since its previous review.
inline constexpr std::string_view idxReviewLogCard =
    "CREATE INDEX idx_review_log_card ON review_log (account_id, card_id, reviewed_at)";
inline constexpr std::string_view idxReviewLogArrival =
    "CREATE INDEX idx_review_log_arrival ON review_log (account_id, arrival)";

inline constexpr std::array<std::string_view, 16> creationOrder{
    decks, cards, cardTags, reviewOps, reviewLog, outboxOps, conflicts, tombstones, syncStates,
    idxCardsAccountDue, idxCardsAccountDeck, idxCardTagsAccountTag, idxReviewOpsAccountStatus,
    idxOutboxAccountStatus, idxReviewLogCard, idxReviewLogArrival};

// Columns that upgrades append to files written by older versions.
inline constexpr std::string_view addReviewOpsAttempts =
    R"(ALTER TABLE "review_ops" ADD COLUMN "attempts" INTEGER NOT NULL DEFAULT 0)";
inline constexpr std::string_view addCardsSearchText = R"(ALTER TABLE "cards" ADD COLUMN "search_text" TEXT NULL)";
inline constexpr std::string_view addDecksLanguage =
    R"(ALTER TABLE "decks" ADD COLUMN "language" TEXT NOT NULL DEFAULT '')";
inline constexpr std::string_view addDecksTranslationLanguage =
    R"(ALTER TABLE "decks" ADD COLUMN "translation_language" TEXT NOT NULL DEFAULT '')";
inline constexpr std::string_view addOutboxBasePayload =
    R"(ALTER TABLE "outbox_ops" ADD COLUMN "base_payload_json" TEXT NULL)";
inline constexpr std::string_view addSyncStatesReviewCursor =
    R"(ALTER TABLE "sync_states" ADD COLUMN "review_cursor" TEXT NOT NULL DEFAULT '')";
// The reviews this device made before it kept the whole history (one the server refused
// was still made). The days since a card's previous review come from the log itself.
inline constexpr std::string_view fillReviewLogFromReviewOps = R"(INSERT OR IGNORE INTO review_log
  (account_id, operation_id, card_id, deck_id, rating, reviewed_at, elapsed_days, previous_interval, algorithm,
   arrival)
SELECT r.account_id, r.operation_id, r.card_id, r.deck_id, r.rating, r.reviewed_at,
  julianday(r.reviewed_at) - julianday((SELECT MAX(e.reviewed_at) FROM review_ops AS e
     WHERE e.account_id = r.account_id AND e.card_id = r.card_id AND e.reviewed_at < r.reviewed_at)),
  CASE WHEN json_valid(r.before_json) THEN json_extract(r.before_json, '$.interval') END,
  CASE WHEN json_valid(r.after_json) THEN COALESCE(json_extract(r.after_json, '$.algorithm'), '') ELSE '' END,
  row_number() OVER (ORDER BY r.reviewed_at)
FROM review_ops AS r)";

// Derived structures that make search and sync fast. They hold nothing of their own: they
// are rebuilt from their tables when missing, and the writes that change cards keep them
// in step. The trigram index answers "which cards may contain this text" for queries of three
// or more characters; the exact LIKE on search_text stays the final word.
inline constexpr std::string_view cardSearchTrigrams =
    "CREATE VIRTUAL TABLE card_search_trigrams USING fts5(search_text, tokenize='trigram case_sensitive 0', "
    "detail='none')";
inline constexpr std::string_view fillCardSearchTrigrams =
    "INSERT INTO card_search_trigrams (rowid, search_text) SELECT rowid, search_text FROM cards "
    "WHERE search_text IS NOT NULL";
inline constexpr std::string_view idxCardsAccountUpdated =
    "CREATE INDEX idx_cards_account_updated ON cards (account_id, updated_at)";
// A deck's card list, newest first, without walking every card of the account.
inline constexpr std::string_view idxCardsAccountDeckUpdated =
    "CREATE INDEX idx_cards_account_deck_updated ON cards (account_id, deck_id, updated_at)";
// Sync looks up the outbox operations of one entity for every snapshot it applies;
// without this each lookup walks the whole outbox.
inline constexpr std::string_view idxOutboxAccountEntity =
    "CREATE INDEX idx_outbox_account_entity ON outbox_ops (account_id, entity_type, entity_id)";
// The search screen's tag chips count every tag of the account; with the written form in
// the index the count reads the index alone, grouped in its order.
inline constexpr std::string_view idxCardTagsAccountTagWritten =
    "CREATE INDEX idx_card_tags_account_tag_written ON card_tags (account_id, tag_lower, tag)";

// Reviews per 15-minute UTC bucket, for the whole account (scope '') and for each deck
// (scope 'd:' and the deck the card was in at review time): any time zone's days are sums
// of whole buckets, so the statistics never walk the log, and the account's figures never
// walk its decks'. `recall_due` counts the reviews made a day or more after the card's
// previous one, `recalled` those of them not rated Again. The store's writes of the log
// keep it in step, a page of reviews at once.
inline constexpr std::string_view reviewBuckets = R"(CREATE TABLE review_buckets (
  "account_id" TEXT NOT NULL,
  "scope" TEXT NOT NULL,
  "bucket" INTEGER NOT NULL,
  "reviews" INTEGER NOT NULL,
  "recall_due" INTEGER NOT NULL,
  "recalled" INTEGER NOT NULL,
  PRIMARY KEY ("account_id", "scope", "bucket")) WITHOUT ROWID)";
inline constexpr std::string_view fillReviewBuckets = R"(INSERT INTO review_buckets
SELECT account_id, scope, CAST(strftime('%s', reviewed_at) AS INTEGER) / 900, COUNT(*),
  SUM(coalesce(elapsed_days >= 1, 0)), SUM(coalesce(elapsed_days >= 1 AND rating > 1, 0))
FROM (SELECT *, '' AS scope FROM review_log UNION ALL SELECT *, 'd:' || deck_id FROM review_log)
WHERE strftime('%s', reviewed_at) IS NOT NULL GROUP BY 1, 2, 3)";

// Cards per deck and learning stage (card_stage(sched_json): 0 new, 1 learning, 2 review,
// 3 relearning), kept in step by triggers on the cards.
inline constexpr std::string_view cardStages = R"(CREATE TABLE card_stages (
  "account_id" TEXT NOT NULL,
  "deck_id" TEXT NOT NULL,
  "stage" INTEGER NOT NULL,
  "cards" INTEGER NOT NULL,
  PRIMARY KEY ("account_id", "deck_id", "stage")) WITHOUT ROWID)";
inline constexpr std::string_view fillCardStages = R"(INSERT INTO card_stages
SELECT account_id, deck_id, card_stage(sched_json), COUNT(*) FROM cards GROUP BY 1, 2, 3)";
inline constexpr std::string_view cardStagesOnInsert = R"(CREATE TRIGGER IF NOT EXISTS card_stages_insert
AFTER INSERT ON cards BEGIN
  INSERT INTO card_stages VALUES (NEW.account_id, NEW.deck_id, card_stage(NEW.sched_json), 1)
  ON CONFLICT (account_id, deck_id, stage) DO UPDATE SET cards = cards + 1;
END)";
inline constexpr std::string_view cardStagesOnDelete = R"(CREATE TRIGGER IF NOT EXISTS card_stages_delete
AFTER DELETE ON cards BEGIN
  UPDATE card_stages SET cards = cards - 1
  WHERE account_id = OLD.account_id AND deck_id = OLD.deck_id AND stage = card_stage(OLD.sched_json);
  DELETE FROM card_stages WHERE account_id = OLD.account_id AND deck_id = OLD.deck_id
    AND stage = card_stage(OLD.sched_json) AND cards <= 0;
END)";
inline constexpr std::string_view cardStagesOnUpdate = R"(CREATE TRIGGER IF NOT EXISTS card_stages_update
AFTER UPDATE OF deck_id, sched_json ON cards
WHEN OLD.deck_id IS NOT NEW.deck_id OR card_stage(OLD.sched_json) IS NOT card_stage(NEW.sched_json) BEGIN
  UPDATE card_stages SET cards = cards - 1
  WHERE account_id = OLD.account_id AND deck_id = OLD.deck_id AND stage = card_stage(OLD.sched_json);
  DELETE FROM card_stages WHERE account_id = OLD.account_id AND deck_id = OLD.deck_id
    AND stage = card_stage(OLD.sched_json) AND cards <= 0;
  INSERT INTO card_stages VALUES (NEW.account_id, NEW.deck_id, card_stage(NEW.sched_json), 1)
  ON CONFLICT (account_id, deck_id, stage) DO UPDATE SET cards = cards + 1;
END)";
// Cards per tag as written (tag_lower groups the forms), kept in step by triggers on the
// tag rows: the tag chips read a row per written form, not a row per card.
inline constexpr std::string_view tagCards = R"(CREATE TABLE tag_cards (
  "account_id" TEXT NOT NULL,
  "tag_lower" TEXT NOT NULL,
  "tag" TEXT NOT NULL,
  "cards" INTEGER NOT NULL,
  PRIMARY KEY ("account_id", "tag_lower", "tag")) WITHOUT ROWID)";
inline constexpr std::string_view fillTagCards = R"(INSERT INTO tag_cards
SELECT account_id, tag_lower, tag, COUNT(*) FROM card_tags GROUP BY 1, 2, 3)";
inline constexpr std::string_view tagCardsOnInsert = R"(CREATE TRIGGER IF NOT EXISTS tag_cards_insert
AFTER INSERT ON card_tags BEGIN
  INSERT INTO tag_cards VALUES (NEW.account_id, NEW.tag_lower, NEW.tag, 1)
  ON CONFLICT (account_id, tag_lower, tag) DO UPDATE SET cards = cards + 1;
END)";
inline constexpr std::string_view tagCardsOnDelete = R"(CREATE TRIGGER IF NOT EXISTS tag_cards_delete
AFTER DELETE ON card_tags BEGIN
  UPDATE tag_cards SET cards = cards - 1
  WHERE account_id = OLD.account_id AND tag_lower = OLD.tag_lower AND tag = OLD.tag;
  DELETE FROM tag_cards WHERE account_id = OLD.account_id AND tag_lower = OLD.tag_lower AND tag = OLD.tag
    AND cards <= 0;
END)";
inline constexpr std::string_view tagCardsOnUpdate = R"(CREATE TRIGGER IF NOT EXISTS tag_cards_update
AFTER UPDATE OF account_id, tag_lower, tag ON card_tags BEGIN
  UPDATE tag_cards SET cards = cards - 1
  WHERE account_id = OLD.account_id AND tag_lower = OLD.tag_lower AND tag = OLD.tag;
  DELETE FROM tag_cards WHERE account_id = OLD.account_id AND tag_lower = OLD.tag_lower AND tag = OLD.tag
    AND cards <= 0;
  INSERT INTO tag_cards VALUES (NEW.account_id, NEW.tag_lower, NEW.tag, 1)
  ON CONFLICT (account_id, tag_lower, tag) DO UPDATE SET cards = cards + 1;
END)";

// Cards per deck and UTC day they fall due (the due text's first ten characters; '' for
// a card without one, which is always due), kept in step by triggers on the cards: the due
// count sums the days before today and walks only today's cards.
inline constexpr std::string_view dueDays = R"(CREATE TABLE due_days (
  "account_id" TEXT NOT NULL,
  "deck_id" TEXT NOT NULL,
  "day" TEXT NOT NULL,
  "cards" INTEGER NOT NULL,
  PRIMARY KEY ("account_id", "deck_id", "day")) WITHOUT ROWID)";
inline constexpr std::string_view fillDueDays = R"(INSERT INTO due_days
SELECT account_id, deck_id, substr(due, 1, 10), COUNT(*) FROM cards GROUP BY 1, 2, 3)";
inline constexpr std::string_view dueDaysOnInsert = R"(CREATE TRIGGER IF NOT EXISTS due_days_insert
AFTER INSERT ON cards BEGIN
  INSERT INTO due_days VALUES (NEW.account_id, NEW.deck_id, substr(NEW.due, 1, 10), 1)
  ON CONFLICT (account_id, deck_id, day) DO UPDATE SET cards = cards + 1;
END)";
inline constexpr std::string_view dueDaysOnDelete = R"(CREATE TRIGGER IF NOT EXISTS due_days_delete
AFTER DELETE ON cards BEGIN
  UPDATE due_days SET cards = cards - 1
  WHERE account_id = OLD.account_id AND deck_id = OLD.deck_id AND day = substr(OLD.due, 1, 10);
  DELETE FROM due_days WHERE account_id = OLD.account_id AND deck_id = OLD.deck_id
    AND day = substr(OLD.due, 1, 10) AND cards <= 0;
END)";
inline constexpr std::string_view dueDaysOnUpdate = R"(CREATE TRIGGER IF NOT EXISTS due_days_update
AFTER UPDATE OF account_id, deck_id, due ON cards
WHEN OLD.account_id IS NOT NEW.account_id OR OLD.deck_id IS NOT NEW.deck_id
  OR substr(OLD.due, 1, 10) IS NOT substr(NEW.due, 1, 10) BEGIN
  UPDATE due_days SET cards = cards - 1
  WHERE account_id = OLD.account_id AND deck_id = OLD.deck_id AND day = substr(OLD.due, 1, 10);
  DELETE FROM due_days WHERE account_id = OLD.account_id AND deck_id = OLD.deck_id
    AND day = substr(OLD.due, 1, 10) AND cards <= 0;
  INSERT INTO due_days VALUES (NEW.account_id, NEW.deck_id, substr(NEW.due, 1, 10), 1)
  ON CONFLICT (account_id, deck_id, day) DO UPDATE SET cards = cards + 1;
END)";

// A deck's due forecast counts its cards by due time without walking the others.
inline constexpr std::string_view idxCardsAccountDeckDue =
    "CREATE INDEX idx_cards_account_deck_due ON cards (account_id, deck_id, due)";

// Every derived structure: its name, the statements that create and fill it, and the
// triggers that keep a table in step. Those sit on the table they follow, so they outlive
// it: they are made only if missing; a table one of whose triggers is missing has missed
// writes, and is made anew.
struct DerivedStructure {
    const char *name;
    std::initializer_list<std::string_view> create;
    std::initializer_list<const char *> triggers = {};
};
inline const std::initializer_list<DerivedStructure> derivedStructures{
    {"card_search_trigrams", {cardSearchTrigrams, fillCardSearchTrigrams}},
    {"idx_cards_account_updated", {idxCardsAccountUpdated}},
    {"idx_outbox_account_entity", {idxOutboxAccountEntity}},
    {"idx_cards_account_deck_updated", {idxCardsAccountDeckUpdated}},
    {"idx_card_tags_account_tag_written", {idxCardTagsAccountTagWritten}},
    {"review_buckets", {reviewBuckets, fillReviewBuckets}},
    {"card_stages",
     {cardStages, fillCardStages, cardStagesOnInsert, cardStagesOnDelete, cardStagesOnUpdate},
     {"card_stages_insert", "card_stages_delete", "card_stages_update"}},
    {"idx_cards_account_deck_due", {idxCardsAccountDeckDue}},
    {"tag_cards",
     {tagCards, fillTagCards, tagCardsOnInsert, tagCardsOnDelete, tagCardsOnUpdate},
     {"tag_cards_insert", "tag_cards_delete", "tag_cards_update"}},
    {"due_days",
     {dueDays, fillDueDays, dueDaysOnInsert, dueDaysOnDelete, dueDaysOnUpdate},
     {"due_days_insert", "due_days_delete", "due_days_update"}},
};

} // namespace schema
} // namespace mnemara
