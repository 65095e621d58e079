#pragma once

#include "http_error.h"
#include "json/json.h"

#include <QString>

namespace mnemara::server {

// A text member of a request body; HttpError 400 when it is missing, not text, or (unless
// `allowEmpty`) empty.
inline QString requiredText(const Json &body, const char *member, bool allowEmpty = true)
{
    const auto text = textMember(body, member);
    if (!text || (!allowEmpty && text->isEmpty()))
        throw badRequest(std::string("missing ") + member);
    return *text;
}

// A text member that must not be empty or longer than `maxLength` UTF-16 units; 400 otherwise.
inline QString requiredBoundedText(const Json &body, const char *member, qsizetype maxLength)
{
    QString text = requiredText(body, member, false);
    if (text.size() > maxLength)
        throw badRequest(std::string(member) + " is too long");
    return text;
}

} // namespace mnemara::server
