#include "protocol/review_submission.h"

#include "protocol/malformed_message.h"
#include "protocol/snapshots.h"

namespace mnemara::protocol {

namespace {

QString requiredText(const Json &json, const char *member)
{
    const auto text = textMember(json, member);
    if (!text || text->isEmpty())
        throw MalformedMessage(std::string("missing ") + member);
    return *text;
}

std::int64_t requiredInteger(const Json &json, const char *member)
{
    const auto it = json.is_object() ? json.find(member) : json.end();
    if (it == json.end() || !it->is_number())
        throw MalformedMessage(std::string("missing ") + member);
    return truncatedInteger(*it);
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
    if (answer.card)
        json["card"] = encodeCard(*answer.card);
    return json;
}

ReviewAnswer decodeReviewAnswer(const QString &account, const Json &answer)
{
    ReviewAnswer decoded;
    const auto it = answer.is_object() ? answer.find("card") : answer.end();
    if (it != answer.end() && it->is_object())
        decoded.card = decodeCard(account, *it);
    return decoded;
}

} // namespace mnemara::protocol
