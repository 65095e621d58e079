#pragma once

#include "json/json.h"

#include <optional>
#include <vector>

// The account's review log as every device reads it: every accepted review, a page at a
// time from the device's own cursor, in the order the server logged them, and the reviews
// taken back since.
namespace mnemara::protocol {

struct ReviewLogEntry {
    QString operationId;
    QString cardId;
    // The deck the card was in when it was reviewed; empty when unknown.
    QString deckId;
    std::int64_t rating = 0;
    QString reviewedAt;
    // Days since the card's previous review (none for its first); the interval it had.
    std::optional<double> elapsedDays;
    std::optional<double> previousInterval;
    // The algorithm that scheduled it; empty when unknown.
    QString algorithm;

    bool operator==(const ReviewLogEntry &) const = default;
};

struct ReviewLogPage {
    std::vector<ReviewLogEntry> reviews;
    // The operation ids of reviews taken back (reverted) since the cursor: gone from the
    // log, whether or not the reader had them. Applied after the page's reviews.
    std::vector<QString> removed;
    std::optional<QString> nextCursor;
    bool hasMore = false;
};

Json encodeReviewLogPage(const ReviewLogPage &page);
// Throws MalformedMessage when "reviews" is not an array or an entry has no text
// "operation_id" and "card_id", or when "removed" holds anything but non-empty texts; other
// members read as empty when missing or mistyped ("removed" too).
ReviewLogPage decodeReviewLogPage(const Json &page);

} // namespace mnemara::protocol
