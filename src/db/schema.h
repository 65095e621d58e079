#pragma once

#include <array>
#include <initializer_list>
#include <string_view>

namespace mnemara {

class SqliteConnection;

namespace schema {

inline constexpr int currentVersion = 5;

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

inline constexpr std::array<std::string_view, 13> creationOrder{
    decks, cards, cardTags, reviewOps, outboxOps, conflicts, tombstones, syncStates,
    idxCardsAccountDue, idxCardsAccountDeck, idxCardTagsAccountTag, idxReviewOpsAccountStatus,
    idxOutboxAccountStatus};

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

// Every derived structure: its name and the statements that create and fill it.
struct DerivedStructure {
    const char *name;
    std::initializer_list<std::string_view> create;
};
inline const std::initializer_list<DerivedStructure> derivedStructures{
    {"card_search_trigrams", {cardSearchTrigrams, fillCardSearchTrigrams}},
    {"idx_cards_account_updated", {idxCardsAccountUpdated}},
    {"idx_outbox_account_entity", {idxOutboxAccountEntity}},
    {"idx_cards_account_deck_updated", {idxCardsAccountDeckUpdated}},
    {"idx_card_tags_account_tag_written", {idxCardTagsAccountTagWritten}},
};

} // namespace schema
} // namespace mnemara
