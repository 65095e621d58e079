/*
 * Turns pull pages into JSON and back. Both encodePage overloads end in the one that takes
 * ready-made changes, so a page has the same shape either way. Decoding hands each change to
 * decodeEntityState, and one unreadable snapshot fails the whole page.
 */
#include "protocol/pull.h"

#include "protocol/malformed_message.h"
#include "protocol/members.h"

namespace mnemara::protocol {

Json encodeChange(const PullChange &change)
{
    Json json = objectWithRoom(2);
    json["action"] = toStd(change.action);
    addEntityState(json, change.state);
    return json;
}

Json encodePage(const PullPage &page)
{
    Json changes = Json::array();
    for (const PullChange &change : page.changes)
        changes.push_back(encodeChange(change));
    return encodePage(std::move(changes), page.nextCursor, page.hasMore, page.total);
}

Json encodePage(Json changes, const std::optional<QString> &nextCursor, bool hasMore, std::optional<std::int64_t> total)
{
    Json json = objectWithRoom(4);
    json["changes"] = std::move(changes);
    members::addPageEnd(json, {nextCursor, hasMore});
    if (total)
        json["total"] = *total;
    return json;
}

PullPage decodePage(const QString &account, const Json &json)
{
    PullPage page;
    if (!json.is_object())
        throw MalformedMessage("a pull page is not an object");
    const members::PageEnd end = members::pageEnd(json);
    page.nextCursor = end.nextCursor;
    page.hasMore = end.hasMore;
    // Truncation comes before the sign test: 12.9 gives 12, -0.5 gives 0 and is kept, -3 is
    // dropped.
    if (const auto total = members::integer(json, "total"); total && *total >= 0)
        page.total = total;
    // The end and total are already filled in, so a page without changes still moves the reader's
    // cursor on.
    const Json *changes = members::list(json, "changes");
    if (!changes)
        return page;
    page.changes.reserve(changes->size());
    for (const Json &change : *changes)
        page.changes.push_back({textMember(change, "action").value_or(QString()), decodeEntityState(account, change)});
    return page;
}

} // namespace mnemara::protocol
