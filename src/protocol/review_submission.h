#pragma once

#include "records/rows.h"
#include "json/json.h"

#include <optional>

// A review sent to the server, and its answer: the card as the review left it.
namespace mnemara::protocol {

struct ReviewSubmission {
    QString operationId;
    QString deviceId;
    QString cardId;
    // The card version the review was made on.
    std::int64_t cardVersion = 0;
    // 1 (Again) to 4 (Easy).
    std::int64_t rating = 0;
    // ISO 8601, UTC.
    QString reviewedAt;
};

Json encodeSubmission(const ReviewSubmission &submission);
// The ids and the time must be non-empty texts, the version and rating numbers; throws
// MalformedMessage ("missing card_id") otherwise. Ranges and lengths are the server's to judge.
ReviewSubmission decodeSubmission(const Json &submission);

struct ReviewAnswer {
    // None when a repeated review's card is gone.
    std::optional<CardRow> card;
};
Json encodeReviewAnswer(const ReviewAnswer &answer);
// The card as a row of `account`; throws MalformedMessage when it cannot be read.
ReviewAnswer decodeReviewAnswer(const QString &account, const Json &answer);

} // namespace mnemara::protocol
