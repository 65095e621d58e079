#pragma once

#include "http_error.h"
#include "json/json.h"

#include <QString>

#include <algorithm>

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

// A paged read's place: the cursor a previous page handed out (a whole number ≥ 0; 0, the
// start, when empty) and how many entries at most (1 to `maxLimit`; `maxLimit` when absent
// or not a number). HttpError 400 for a cursor that is not one.
struct PageRequest {
    std::int64_t cursor = 0;
    int limit = 0;
};
inline PageRequest pageRequest(const std::string &cursorText, const std::string &limitText, int maxLimit)
{
    PageRequest page;
    if (!cursorText.empty()) {
        bool ok = false;
        page.cursor = QString::fromStdString(cursorText).toLongLong(&ok);
        if (!ok || page.cursor < 0)
            throw badRequest("invalid cursor");
    }
    bool limitOk = false;
    const int limit = QString::fromStdString(limitText).toInt(&limitOk);
    page.limit = limitOk ? std::clamp(limit, 1, maxLimit) : maxLimit;
    return page;
}

} // namespace mnemara::server
