#pragma once

#include "records/rows.h"
#include "json/json.h"

#include <optional>

// A review sent to the server, and its answer: the card as the review left it; and the
// revert of one.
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

// Takes back a review the server stored: the card's scheduling returns to what it was
// before it, and the review leaves the account's log. Answered with a ReviewAnswer (the card
// as it is afterwards); a repeat is answered as the first time.
struct ReviewRevert {
    QString operationId;
    // The card the review was of; a review of another card under that id is refused.
    QString cardId;
};
Json encodeRevert(const ReviewRevert &revert);
// Both ids must be non-empty texts; throws MalformedMessage ("missing card_id") otherwise.
ReviewRevert decodeRevert(const Json &revert);

} // namespace mnemara::protocol
