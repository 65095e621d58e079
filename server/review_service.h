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

    Json submit(const User &user, const Json &body);
    Json preview(const User &user, const QString &cardId);
    // A page of the user's review log (protocol/review_log.h) after `cursor`, at most `limit`
    // reviews (1 to maxLogLimit).
    Json log(const User &user, const std::string &cursor, const std::string &limit);

    static constexpr int maxLogLimit = 1000;

private:
    ServerContext &context_;
    ContentLimits limits_;
};

} // namespace mnemara::server
