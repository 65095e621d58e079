/*
 * Reads the server's token answer into AuthTokens, checking each member's presence and JSON kind
 * before converting it, so a malformed answer ends in FormatFailure.
 */
#include "api/auth_tokens.h"

#include "api/api_errors.h"

namespace mnemara {

namespace {

const Json &member(const Json &json, const char *name, bool (Json::*isKind)() const noexcept, const char *kind)
{
    const auto it = json.find(name);
    // A missing member is caught first, since end() must not be dereferenced; a null value fails
    // the kind test. For expires_in, 3600 passes but 3600.0 does not.
    if (it == json.end() || !((*it).*isKind)())
        throw FormatFailure(QStringLiteral("token answer: \"%1\" must be %2")
                                .arg(QLatin1String(name), QLatin1String(kind)));
    return *it;
}

} // namespace

AuthTokens AuthTokens::fromJson(const Json &json)
{
    if (!json.is_object())
        throw FormatFailure(QStringLiteral("token answer is not a JSON object"));
    return AuthTokens{
        .accessToken = toQString(member(json, "access_token", &Json::is_string, "text").get<std::string>()),
        .refreshToken = toQString(member(json, "refresh_token", &Json::is_string, "text").get<std::string>()),
        .expiresIn = member(json, "expires_in", &Json::is_number_integer, "an integer").get<qint64>(),
        .user = member(json, "user", &Json::is_object, "an object"),
    };
}

} // namespace mnemara
