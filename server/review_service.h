#pragma once

#include "json/json.h"
#include "server_context.h"
#include "server_limits.h"
#include "users.h"

namespace mnemara::server {

// Reviews are scheduled here with the same scheduler code the app runs, so the card's
// state on the server is what the device computed locally.
class ReviewService {
public:
    ReviewService(ServerContext &context, ContentLimits limits) : context_(context), limits_(limits) {}

    // A review whose operation id was taken back (reverted) is never stored, even when it
    // arrives after the revert: it is answered like a repeat.
    Json submit(const User &user, const Json &body);
    // Takes a review back (protocol::ReviewRevert): its card's schedule returns to what it was
    // before it, as a new version of the card, and the review leaves the log for a removal.
    // Refused (409) when the card was reviewed again since, or the review is older than the
    // schedules the log keeps. An operation id the server never stored is recorded all the
    // same, so a copy of the review arriving late is not stored. Answered like a review.
    Json revert(const User &user, const Json &body);
    Json preview(const User &user, const QString &cardId);
    // A page of the user's review log (protocol/review_log.h) after `cursor`, at most `limit`
    // reviews and removals together (1 to maxLogLimit).
    Json log(const User &user, const std::string &cursor, const std::string &limit);

    static constexpr int maxLogLimit = 1000;

private:
    ServerContext &context_;
    ContentLimits limits_;
};

} // namespace mnemara::server
