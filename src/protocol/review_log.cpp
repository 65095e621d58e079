#include "protocol/review_log.h"

#include "protocol/malformed_message.h"

namespace mnemara::protocol {

namespace {

std::optional<double> number(const Json &object, const char *name)
{
    const auto it = object.find(name);
    return it != object.end() && it->is_number() ? std::optional(it->get<double>()) : std::nullopt;
}

Json numberOrNull(const std::optional<double> &value)
{
    return value ? Json(*value) : Json(nullptr);
}

} // namespace

Json encodeReviewLogPage(const ReviewLogPage &page)
{
    Json reviews = Json::array();
    for (const ReviewLogEntry &entry : page.reviews) {
        Json json = Json::object();
        json["operation_id"] = toStd(entry.operationId);
        json["card_id"] = toStd(entry.cardId);
        json["deck_id"] = toStd(entry.deckId);
        json["rating"] = entry.rating;
        json["reviewed_at"] = toStd(entry.reviewedAt);
        json["elapsed_days"] = numberOrNull(entry.elapsedDays);
        json["previous_interval"] = numberOrNull(entry.previousInterval);
        json["algorithm"] = toStd(entry.algorithm);
        reviews.push_back(std::move(json));
    }
    Json json = Json::object();
    json["reviews"] = std::move(reviews);
    json["next_cursor"] = textOrNull(page.nextCursor);
    json["has_more"] = page.hasMore;
    return json;
}

ReviewLogPage decodeReviewLogPage(const Json &json)
{
    if (!json.is_object())
        throw MalformedMessage("a review log page is not an object");
    ReviewLogPage page;
    page.nextCursor = textMember(json, "next_cursor");
    const auto more = json.find("has_more");
    page.hasMore = more != json.end() && more->is_boolean() && more->get<bool>();
    const auto reviews = json.find("reviews");
    if (reviews == json.end() || reviews->is_null())
        return page;
    if (!reviews->is_array())
        throw MalformedMessage("\"reviews\" is not an array");
    page.reviews.reserve(reviews->size());
    for (const Json &entry : *reviews) {
        const auto operationId = textMember(entry, "operation_id");
        const auto cardId = textMember(entry, "card_id");
        if (!operationId || !cardId)
            throw MalformedMessage("a logged review has no text \"operation_id\" or \"card_id\"");
        const auto rating = entry.find("rating");
        page.reviews.push_back({*operationId, *cardId, textMember(entry, "deck_id").value_or(QString()),
                                rating != entry.end() && rating->is_number() ? truncatedInteger(*rating) : 0,
                                textMember(entry, "reviewed_at").value_or(QString()), number(entry, "elapsed_days"),
                                number(entry, "previous_interval"), textMember(entry, "algorithm").value_or(QString())});
    }
    return page;
}

} // namespace mnemara::protocol
