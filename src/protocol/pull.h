#pragma once

#include "protocol/snapshots.h"
#include "json/json.h"

#include <optional>
#include <vector>

// A pull: the server's change log, a page at a time from the app's cursor.
namespace mnemara::protocol {

// One entity's latest state: "upsert" with its deck or card, "delete" with its tombstone.
struct PullChange {
    QString action;
    EntityState state;
};

struct PullPage {
    std::vector<PullChange> changes;
    // Where the next page starts; none when the server sent no cursor.
    std::optional<QString> nextCursor;
    bool hasMore = false;
    // The card changes after the cursor asked from, this page's among them: sent when the
    // pull asks for it ("total=1"), by servers that know it; for a progress of so many.
    std::optional<std::int64_t> total;
};

Json encodeChange(const PullChange &change);
Json encodePage(const PullPage &page);
// The same page from changes already encoded with encodeChange.
Json encodePage(Json changes, const std::optional<QString> &nextCursor, bool hasMore, std::optional<std::int64_t> total);
// A page for `account`. Absent or null "changes" read as none, a "total" that is not a count
// as none; throws MalformedMessage when "changes" is not an array or a snapshot in it cannot
// be read.
PullPage decodePage(const QString &account, const Json &page);

} // namespace mnemara::protocol
