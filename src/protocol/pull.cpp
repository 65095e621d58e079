#include "protocol/pull.h"

#include "protocol/malformed_message.h"
#include "protocol/members.h"

namespace mnemara::protocol {

Json encodeChange(const PullChange &change)
{
    Json json = Json::object();
    json["action"] = toStd(change.action);
    addEntityState(json, change.state);
    return json;
}

Json encodePage(const PullPage &page)
{
    Json changes = Json::array();
    for (const PullChange &change : page.changes)
        changes.push_back(encodeChange(change));
    Json json = Json::object();
    json["changes"] = std::move(changes);
    members::addPageEnd(json, {page.nextCursor, page.hasMore});
    if (page.total)
        json["total"] = *page.total;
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
    if (const auto total = members::integer(json, "total"); total && *total >= 0)
        page.total = total;
    const Json *changes = members::list(json, "changes");
    if (!changes)
        return page;
    page.changes.reserve(changes->size());
    for (const Json &change : *changes)
        page.changes.push_back({textMember(change, "action").value_or(QString()), decodeEntityState(account, change)});
    return page;
}

} // namespace mnemara::protocol
