#pragma once

#include "json/json.h"

#include <QString>

namespace mnemara {

// The token pair the server issues at sign-in and at every refresh.
struct AuthTokens {
    QString accessToken;
    QString refreshToken;
    qint64 expiresIn = 0;  // seconds from now
    Json user;             // the signed-in user's record

    // Throws FormatFailure when a member is missing or of another type.
    static AuthTokens fromJson(const Json &json);
};

} // namespace mnemara
