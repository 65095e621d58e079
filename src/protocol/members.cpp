/*
 * Looks up single JSON members for the decoders. The readers here go through present(), so an
 * absent member, a null one and a container that is not an object give the same none. A mistyped
 * number also reads as none, while a mistyped list throws.
 */
#include "protocol/members.h"

#include "protocol/malformed_message.h"

namespace mnemara::protocol::members {

const Json *present(const Json &object, const char *name)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(name);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

const Json *list(const Json &object, const char *name)
{
    const Json *value = present(object, name);
    // An empty array passes and is returned as a list, so callers can tell it from none.
    if (value && !value->is_array())
        throw MalformedMessage(std::string("\"") + name + "\" is not an array");
    return value;
}

std::optional<std::int64_t> integer(const Json &object, const char *name)
{
    const Json *value = present(object, name);
    return value && value->is_number() ? std::optional(truncatedInteger(*value)) : std::nullopt;
}

std::optional<double> number(const Json &object, const char *name)
{
    const Json *value = present(object, name);
    return value && value->is_number() ? std::optional(value->get<double>()) : std::nullopt;
}

void addPageEnd(Json &page, const PageEnd &end)
{
    page["next_cursor"] = textOrNull(end.nextCursor);
    page["has_more"] = end.hasMore;
}

PageEnd pageEnd(const Json &page)
{
    const Json *more = present(page, "has_more");
    // Only a JSON true counts: 1 or "true" reads as no further page.
    return {textMember(page, "next_cursor"), more && more->is_boolean() && more->get<bool>()};
}

} // namespace mnemara::protocol::members
