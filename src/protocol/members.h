#pragma once

#include "json/json.h"
#include "protocol/page_end.h"

#include <optional>

// How the decoders read members, one way for every shape (the protocol's own; not for
// callers). Absent and null members read alike.
namespace mnemara::protocol::members {

// The member when present and not null.
const Json *present(const Json &object, const char *name);
// A list member: none when absent or null; MalformedMessage ("\"name\" is not an array")
// when it is something else.
const Json *list(const Json &object, const char *name);
// A number member (a whole number truncated toward zero); none when absent or not a number.
std::optional<std::int64_t> integer(const Json &object, const char *name);
std::optional<double> number(const Json &object, const char *name);

using protocol::PageEnd;
void addPageEnd(Json &page, const PageEnd &end);
PageEnd pageEnd(const Json &page);

} // namespace mnemara::protocol::members
