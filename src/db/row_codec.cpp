/*
 * Turns selected rows into records by column position and decodes the dependency list of an outbox
 * row. Each reader's numbers are the zero-based places in the matching column list of the header,
 * so a change to a list must be made here too. Columns the schema allows to be null are read with
 * `optionalText`, which keeps null apart from empty text.
 */
#include "db/row_codec.h"

#include "json/json.h"

namespace mnemara::rowcodec {

// In a file upgraded from before version 4 the two language columns stand last in the table.
// Positions 5 and 6 still hold because the select names its columns.
DeckRow readDeck(const Statement &s)
{
    return DeckRow{
        .accountId = s.text(0),
        .id = s.text(1),
        .name = s.text(2),
        .description = s.text(3),
        .color = s.text(4),
        .language = s.text(5),
        .translationLanguage = s.text(6),
        .version = s.integer(7),
        .createdAt = s.text(8),
        .updatedAt = s.text(9),
    };
}

// Positions 7, 8 and 14 are the nullable ones: the two speech media columns and the search text.
CardRow readCard(const Statement &s)
{
    return CardRow{
        .accountId = s.text(0),
        .id = s.text(1),
        .deckId = s.text(2),
        .cardType = s.text(3),
        .fieldsJson = s.text(4),
        .tagsJson = s.text(5),
        .mediaJson = s.text(6),
        .ttsMediaId = s.optionalText(7),
        .ttsMediaSlug = s.optionalText(8),
        .version = s.integer(9),
        .schedJson = s.text(10),
        .due = s.text(11),
        .createdAt = s.text(12),
        .updatedAt = s.text(13),
        .searchText = s.optionalText(14),
    };
}

// Every column of review_ops is NOT NULL, so no field here is optional.
ReviewOpRow readReviewOp(const Statement &s)
{
    return ReviewOpRow{
        .accountId = s.text(0),
        .operationId = s.text(1),
        .deviceId = s.text(2),
        .cardId = s.text(3),
        .deckId = s.text(4),
        .rating = s.integer(5),
        .reviewedAt = s.text(6),
        .baseCardVersion = s.integer(7),
        .status = s.text(8),
        .beforeJson = s.text(9),
        .afterJson = s.text(10),
        .attempts = s.integer(11),
    };
}

// Payload, last error and base payload (8, 12 and 14) may be null.
OutboxRow readOutbox(const Statement &s)
{
    return OutboxRow{
        .accountId = s.text(0),
        .operationId = s.text(1),
        .deviceId = s.text(2),
        .clientSequence = s.integer(3),
        .entityType = s.text(4),
        .entityId = s.text(5),
        .action = s.text(6),
        .baseVersion = s.integer(7),
        .payloadJson = s.optionalText(8),
        .dependenciesJson = s.text(9),
        .status = s.text(10),
        .attempts = s.integer(11),
        .lastError = s.optionalText(12),
        .createdAt = s.text(13),
        .basePayloadJson = s.optionalText(14),
    };
}

ConflictRow readConflict(const Statement &s)
{
    return ConflictRow{
        .accountId = s.text(0),
        .entityType = s.text(1),
        .entityId = s.text(2),
        .kind = s.text(3),
        .localJson = s.text(4),
        .serverJson = s.text(5),
        .createdAt = s.text(6),
    };
}

// `syncing` is stored as 0 or 1 and becomes a bool; the last success and last error stay null
// until set.
SyncStateRow readSyncState(const Statement &s)
{
    return SyncStateRow{
        .accountId = s.text(0),
        .cursor = s.text(1),
        .nextClientSequence = s.integer(2),
        .syncing = s.integer(3) != 0,
        .lastSuccessfulSyncAt = s.optionalText(4),
        .lastError = s.optionalText(5),
        .reviewCursor = s.text(6),
    };
}

QStringList decodeDependencies(const QString &text)
{
    const auto json = parseJson(text);
    // Valid JSON that is not an array, such as `{}`, is treated like text that does not parse.
    if (!json || !json->is_array())
        return {};
    QStringList ids;
    // Adds one entry per element in array order, without removing duplicates: `["a","b","a"]`
    // gives three ids.
    for (const Json &element : *json)
        ids.append(jsonPlainText(element));
    return ids;
}

} // namespace mnemara::rowcodec
