#pragma once

#include "json/json.h"

#include <QString>

#include <optional>

namespace mnemara::protocol {

// The end of a paged answer (a pull page, a page of the review log): where the next page
// starts, and whether there is one.
struct PageEnd {
    std::optional<QString> nextCursor;
    bool hasMore = false;
};

// A page's end read without its contents, so that the next page can be asked for before
// this one is decoded. MalformedMessage when the page is not an object.
PageEnd readPageEnd(const Json &page);

} // namespace mnemara::protocol
