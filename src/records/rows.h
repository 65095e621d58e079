#pragma once

#include <QHash>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <tuple>

namespace mnemara {

// One immutable record per table, one field per column in column order. Each record lists
// its field names and a tie over its fields; equality, hashing and the text form are built
// from those, so a new column is added in one place.

struct DeckRow {
    QString accountId;
    QString id;
    QString name;
    QString description;
    QString color;
    QString language;
    QString translationLanguage;
    std::int64_t version = 0;
    QString createdAt;
    QString updatedAt;

    static constexpr std::string_view recordName = "DeckRow";
    static constexpr std::array<std::string_view, 10> fieldNames{
        "accountId", "id", "name", "description", "color", "language", "translationLanguage",
        "version", "createdAt", "updatedAt"};
    auto fields() const
    {
        return std::tie(accountId, id, name, description, color, language, translationLanguage, version,
                        createdAt, updatedAt);
    }

    struct Changes {
        std::optional<QString> name, description, color, language, translationLanguage;
        std::optional<std::int64_t> version;
        std::optional<QString> updatedAt;
    };
    DeckRow copyWith(const Changes &changes) const;

    bool operator==(const DeckRow &) const = default;
};

struct CardRow {
    QString accountId;
    QString id;
    QString deckId;
    QString cardType;
    QString fieldsJson;
    QString tagsJson = QStringLiteral("[]");
    QString mediaJson = QStringLiteral("[]");
    std::optional<QString> ttsMediaId;
    std::optional<QString> ttsMediaSlug;
    std::int64_t version = 0;
    QString schedJson;
    QString due;
    QString createdAt;
    QString updatedAt;
    std::optional<QString> searchText;

    static constexpr std::string_view recordName = "CardRow";
    static constexpr std::array<std::string_view, 15> fieldNames{
        "accountId", "id", "deckId", "cardType", "fieldsJson", "tagsJson", "mediaJson", "ttsMediaId",
        "ttsMediaSlug", "version", "schedJson", "due", "createdAt", "updatedAt", "searchText"};
    auto fields() const
    {
        return std::tie(accountId, id, deckId, cardType, fieldsJson, tagsJson, mediaJson, ttsMediaId, ttsMediaSlug,
                        version, schedJson, due, createdAt, updatedAt, searchText);
    }

    struct Changes {
        std::optional<QString> deckId, cardType, fieldsJson, tagsJson;
        std::optional<std::int64_t> version;
        std::optional<QString> schedJson, due, updatedAt;
        // Outer none keeps the value; an inner none clears it to null.
        std::optional<std::optional<QString>> searchText;
    };
    CardRow copyWith(const Changes &changes) const;

    bool operator==(const CardRow &) const = default;
};

struct CardTagRow {
    QString accountId;
    QString cardId;
    QString tag;
    QString tagLower;

    static constexpr std::string_view recordName = "CardTagRow";
    static constexpr std::array<std::string_view, 4> fieldNames{"accountId", "cardId", "tag", "tagLower"};
    auto fields() const { return std::tie(accountId, cardId, tag, tagLower); }

    bool operator==(const CardTagRow &) const = default;
};

struct ReviewOpRow {
    QString accountId;
    QString operationId;
    QString deviceId;
    QString cardId;
    QString deckId;
    std::int64_t rating = 0;
    QString reviewedAt;
    std::int64_t baseCardVersion = 0;
    QString status;
    QString beforeJson;
    QString afterJson;
    std::int64_t attempts = 0;

    static constexpr std::string_view recordName = "ReviewOpRow";
    static constexpr std::array<std::string_view, 12> fieldNames{
        "accountId", "operationId", "deviceId", "cardId", "deckId", "rating", "reviewedAt", "baseCardVersion",
        "status", "beforeJson", "afterJson", "attempts"};
    auto fields() const
    {
        return std::tie(accountId, operationId, deviceId, cardId, deckId, rating, reviewedAt, baseCardVersion,
                        status, beforeJson, afterJson, attempts);
    }

    bool operator==(const ReviewOpRow &) const = default;
};

struct OutboxRow {
    QString accountId;
    QString operationId;
    QString deviceId;
    std::int64_t clientSequence = 0;
    QString entityType;
    QString entityId;
    QString action;
    std::int64_t baseVersion = 0;
    std::optional<QString> payloadJson;
    QString dependenciesJson = QStringLiteral("[]");
    QString status;
    std::int64_t attempts = 0;
    std::optional<QString> lastError;
    QString createdAt;
    // The entity's content this change was made on, in the payload's form; none for a
    // creation, and for changes queued before it was kept. A conflict whose server content
    // is still this base lost to a review or a recording, not to another edit.
    std::optional<QString> basePayloadJson;

    static constexpr std::string_view recordName = "OutboxRow";
    static constexpr std::array<std::string_view, 15> fieldNames{
        "accountId", "operationId", "deviceId", "clientSequence", "entityType", "entityId", "action",
        "baseVersion", "payloadJson", "dependenciesJson", "status", "attempts", "lastError", "createdAt",
        "basePayloadJson"};
    auto fields() const
    {
        return std::tie(accountId, operationId, deviceId, clientSequence, entityType, entityId, action, baseVersion,
                        payloadJson, dependenciesJson, status, attempts, lastError, createdAt, basePayloadJson);
    }

    bool operator==(const OutboxRow &) const = default;
};

// A local deck or card edit that lost to the server's state, kept until the person decides.
// `kind` is "edited" (another device's edit won) or "deleted" (another device deleted it);
// `localJson` is the local entity as a snapshot (a deck's may carry its edited cards under
// "cards"), `serverJson` the server's snapshot or its tombstone.
struct ConflictRow {
    QString accountId;
    QString entityType;
    QString entityId;
    QString kind;
    QString localJson;
    QString serverJson;
    QString createdAt;

    static constexpr std::string_view recordName = "ConflictRow";
    static constexpr std::array<std::string_view, 7> fieldNames{"accountId",  "entityType", "entityId", "kind",
                                                                "localJson",  "serverJson", "createdAt"};
    auto fields() const { return std::tie(accountId, entityType, entityId, kind, localJson, serverJson, createdAt); }

    bool operator==(const ConflictRow &) const = default;
};

struct TombstoneRow {
    QString accountId;
    QString entityType;
    QString entityId;
    std::int64_t version = 0;
    QString operationId;
    QString deletedAt;

    static constexpr std::string_view recordName = "TombstoneRow";
    static constexpr std::array<std::string_view, 6> fieldNames{"accountId", "entityType", "entityId",
                                                                 "version",   "operationId", "deletedAt"};
    auto fields() const { return std::tie(accountId, entityType, entityId, version, operationId, deletedAt); }

    bool operator==(const TombstoneRow &) const = default;
};

struct SyncStateRow {
    QString accountId;
    QString cursor;
    std::int64_t nextClientSequence = 1;
    bool syncing = false;
    std::optional<QString> lastSuccessfulSyncAt;
    std::optional<QString> lastError;
    // Where the pull of the account's review log goes on from.
    QString reviewCursor;

    static constexpr std::string_view recordName = "SyncStateRow";
    static constexpr std::array<std::string_view, 7> fieldNames{
        "accountId", "cursor", "nextClientSequence", "syncing", "lastSuccessfulSyncAt", "lastError", "reviewCursor"};
    auto fields() const
    {
        return std::tie(accountId, cursor, nextClientSequence, syncing, lastSuccessfulSyncAt, lastError, reviewCursor);
    }

    struct Changes {
        std::optional<QString> cursor;
        std::optional<bool> syncing;
        // Outer none keeps the value; an inner none clears it to null.
        std::optional<std::optional<QString>> lastSuccessfulSyncAt, lastError;
    };
    SyncStateRow copyWith(const Changes &changes) const;

    bool operator==(const SyncStateRow &) const = default;
};

template <typename Row>
concept RowRecord = requires(const Row &row) {
    Row::recordName;
    Row::fieldNames;
    row.fields();
};

// "DeckRow(accountId: a, id: d1, …)", every field in column order; null fields read "null".
template <RowRecord Row>
QString toString(const Row &row);

namespace detail {
size_t hashField(const QString &value, size_t seed);
size_t hashField(std::int64_t value, size_t seed);
size_t hashField(bool value, size_t seed);
size_t hashField(const std::optional<QString> &value, size_t seed);
QString textOf(const QString &value);
QString textOf(std::int64_t value);
QString textOf(bool value);
QString textOf(const std::optional<QString> &value);
} // namespace detail

template <RowRecord Row>
size_t qHash(const Row &row, size_t seed = 0)
{
    return std::apply([&](const auto &...field) {
        ((seed = detail::hashField(field, seed)), ...);
        return seed;
    }, row.fields());
}

template <RowRecord Row>
QString toString(const Row &row)
{
    QString text = QString::fromLatin1(Row::recordName.data(), qsizetype(Row::recordName.size())) + u'(';
    size_t index = 0;
    std::apply([&](const auto &...field) {
        ((text += (index ? QStringLiteral(", ") : QString()) +
                  QString::fromLatin1(Row::fieldNames[index].data(), qsizetype(Row::fieldNames[index].size())) +
                  QStringLiteral(": ") + detail::textOf(field),
          ++index),
         ...);
    }, row.fields());
    return text + u')';
}

} // namespace mnemara
