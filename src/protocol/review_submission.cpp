/*
 * Converts review submissions, reverts and their shared answer to and from JSON. Requests are
 * strict: requiredText and requiredInteger throw on the first unusable member, so a decoded
 * request is complete. Answers are looser, as a missing card is a valid outcome.
 */
#include "protocol/review_submission.h"

#include "protocol/malformed_message.h"
#include "protocol/members.h"
#include "protocol/snapshots.h"

namespace mnemara::protocol {

namespace {

QString requiredText(const Json &json, const char *member)
{
    const auto text = textMember(json, member);
    // Absent, null, mistyped and empty texts give the same "missing" reason, so the client learns
    // the member but not which of these it was.
    if (!text || text->isEmpty())
        throw MalformedMessage(std::string("missing ") + member);
    return *text;
}

std::int64_t requiredInteger(const Json &json, const char *member)
{
    // Checks presence and type only: 0 and negative numbers pass, and 3.7 becomes 3.
    const auto value = members::integer(json, member);
    if (!value)
        throw MalformedMessage(std::string("missing ") + member);
    return *value;
}

} // namespace

Json encodeSubmission(const ReviewSubmission &submission)
{
    Json json = Json::object();
    json["operation_id"] = toStd(submission.operationId);
    json["device_id"] = toStd(submission.deviceId);
    json["card_id"] = toStd(submission.cardId);
    json["card_version"] = submission.cardVersion;
    json["rating"] = submission.rating;
    json["reviewed_at"] = toStd(submission.reviewedAt);
    return json;
}

ReviewSubmission decodeSubmission(const Json &json)
{
    ReviewSubmission submission;
    // Members are checked in this order and the first failure is the one reported: without both
    // "device_id" and "rating", the reason is "missing device_id".
    submission.operationId = requiredText(json, "operation_id");
    submission.deviceId = requiredText(json, "device_id");
    submission.cardId = requiredText(json, "card_id");
    submission.cardVersion = requiredInteger(json, "card_version");
    submission.rating = requiredInteger(json, "rating");
    submission.reviewedAt = requiredText(json, "reviewed_at");
    return submission;
}

Json encodeReviewAnswer(const ReviewAnswer &answer)
{
    Json json = Json::object();
    // No card gives an empty object, not a null member; the decoder reads both as none.
    if (answer.card)
        json["card"] = encodeCard(*answer.card);
    return json;
}

ReviewAnswer decodeReviewAnswer(const QString &account, const Json &answer)
{
    ReviewAnswer decoded;
    // A card that is not an object counts as none. One that is an object must decode, or
    // decodeCard throws.
    if (const Json *card = members::present(answer, "card"); card && card->is_object())
        decoded.card = decodeCard(account, *card);
    return decoded;
}

Json encodeRevert(const ReviewRevert &revert)
{
    Json json = Json::object();
    json["operation_id"] = toStd(revert.operationId);
    json["card_id"] = toStd(revert.cardId);
    return json;
}

ReviewRevert decodeRevert(const Json &json)
{
    // Braced values are evaluated left to right, so a missing "operation_id" is reported before a
    // missing "card_id".
    return {requiredText(json, "operation_id"), requiredText(json, "card_id")};
}

} // namespace mnemara::protocol
