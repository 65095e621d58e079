/*
 * Encodes and decodes pages of the review log. A page is read in three steps: its end, then the
 * removed ids, then the reviews. An entry that cannot be identified fails the whole page, since
 * skipping it would let the cursor pass a review the reader never got; its descriptive members are
 * read leniently.
 */
#include "protocol/review_log.h"

#include "protocol/malformed_message.h"
#include "protocol/members.h"

namespace mnemara::protocol {

namespace {

// Writes none as null, so that a first review stays distinct from one made 0 days after the last.
Json numberOrNull(const std::optional<double> &value)
{
    return value ? Json(*value) : Json(nullptr);
}

} // namespace

Json encodeReviewLogPage(const ReviewLogPage &page)
{
    Json reviews = Json::array();
    for (const ReviewLogEntry &entry : page.reviews) {
        Json json = objectWithRoom(8);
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
    // The three members are the reviews, the cursor and the has_more flag; "removed" is the fourth
    // and is left out when there is nothing to report.
    Json json = objectWithRoom(page.removed.empty() ? 3 : 4);
    json["reviews"] = std::move(reviews);
    if (!page.removed.empty()) {
        Json removed = Json::array();
        for (const QString &operationId : page.removed)
            removed.push_back(toStd(operationId));
        json["removed"] = std::move(removed);
    }
    members::addPageEnd(json, {page.nextCursor, page.hasMore});
    return json;
}

ReviewLogPage decodeReviewLogPage(const Json &json)
{
    // Without this test a non-object would decode as an empty last page.
    if (!json.is_object())
        throw MalformedMessage("a review log page is not an object");
    ReviewLogPage page;
    const members::PageEnd end = members::pageEnd(json);
    page.nextCursor = end.nextCursor;
    page.hasMore = end.hasMore;
    // Read before the reviews, because a page without "reviews" returns early below and must still
    // deliver its removals.
    if (const Json *removed = members::list(json, "removed")) {
        page.removed.reserve(removed->size());
        for (const Json &entry : *removed) {
            // The type test has to come first: get_ref throws a type error of its own on anything
            // but a string.
            if (!entry.is_string() || entry.get_ref<const std::string &>().empty())
                throw MalformedMessage("a removed review is not an operation id");
            page.removed.push_back(toQString(entry.get_ref<const std::string &>()));
        }
    }
    const Json *reviews = members::list(json, "reviews");
    if (!reviews)
        return page;
    page.reviews.reserve(reviews->size());
    for (const Json &entry : *reviews) {
        const auto operationId = textMember(entry, "operation_id");
        const auto cardId = textMember(entry, "card_id");
        if (!operationId || !cardId)
            throw MalformedMessage("a logged review has no text \"operation_id\" or \"card_id\"");
        // The values are matched to ReviewLogEntry's fields by position. Several neighbours are
        // texts, so swapping two would still compile; keep this order in step with the struct. A
        // mistyped rating becomes 0, and mistyped day counts become none.
        page.reviews.push_back({*operationId, *cardId, textMember(entry, "deck_id").value_or(QString()),
                                members::integer(entry, "rating").value_or(0),
                                textMember(entry, "reviewed_at").value_or(QString()),
                                members::number(entry, "elapsed_days"), members::number(entry, "previous_interval"),
                                textMember(entry, "algorithm").value_or(QString())});
    }
    return page;
}

} // namespace mnemara::protocol
