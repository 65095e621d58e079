#include "protocol/pull.h"

#include "protocol/malformed_message.h"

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
    json["next_cursor"] = textOrNull(page.nextCursor);
    json["has_more"] = page.hasMore;
    return json;
}

PullPage decodePage(const QString &account, const Json &json)
{
    PullPage page;
    if (!json.is_object())
        throw MalformedMessage("a pull page is not an object");
    page.nextCursor = textMember(json, "next_cursor");
    const auto more = json.find("has_more");
    page.hasMore = more != json.end() && more->is_boolean() && more->get<bool>();
    const auto changes = json.find("changes");
    if (changes == json.end() || changes->is_null())
        return page;
    if (!changes->is_array())
        throw MalformedMessage("\"changes\" is not an array");
    page.changes.reserve(changes->size());
    for (const Json &change : *changes)
        page.changes.push_back({textMember(change, "action").value_or(QString()), decodeEntityState(account, change)});
    return page;
}

} // namespace mnemara::protocol
