#pragma once

#include "json/json.h"
#include "server_context.h"
#include "users.h"

namespace mnemara::server {

// Reviews are scheduled here with the same scheduler code the app runs, so the card's
// state on the server is what the device computed locally.
class ReviewService {
public:
    explicit ReviewService(ServerContext &context) : context_(context) {}

    Json submit(const User &user, const Json &body);
    Json preview(const User &user, const QString &cardId);

private:
    ServerContext &context_;
};

} // namespace mnemara::server
