#include "review_service.h"

#include "domain/scheduler.h"
#include "protocol/malformed_message.h"
#include "protocol/review_log.h"
#include "protocol/review_submission.h"
#include "request_fields.h"
#include "entities.h"
#include "http_error.h"
#include "user_counters.h"

namespace mnemara::server {

namespace {

SchedulerProfile profileOf(const User &user)
{
    SchedulerProfile profile{user.srAlgorithm, std::nullopt};
    if (user.fsrsWeights)
        if (const auto weights = parseJson(*user.fsrsWeights))
            profile.weights = parseFsrsWeights(*weights);
    return profile;
}

SchedState stateOf(const CardRow &card)
{
    try {
        return SchedState::decode(card.schedJson);
    } catch (const SchedStateError &) {
        return SchedState::freshFor(QStringLiteral("sm2"));
    }
}

} // namespace

Json ReviewService::submit(const User &user, const Json &body)
{
    protocol::ReviewSubmission submission;
    try {
        submission = protocol::decodeSubmission(body);
    } catch (const protocol::MalformedMessage &error) {
        throw badRequest(error.what());
    }
    for (const auto &[text, name] : {std::pair(&submission.operationId, "operation_id"),
                                     std::pair(&submission.deviceId, "device_id"),
                                     std::pair(&submission.cardId, "card_id")})
        if (text->size() > limits_.idLength)
            throw badRequest(std::string(name) + " is too long");
    const QString &operationId = submission.operationId;
    const QString &deviceId = submission.deviceId;
    const QString &cardId = submission.cardId;
    const std::int64_t cardVersion = submission.cardVersion;
    const std::int64_t rating = submission.rating;
    const QString &reviewedAtText = submission.reviewedAt;
    if (rating < 1 || rating > 4)
        throw badRequest("rating must be 1 to 4");
    const auto parsed = parseTimestamp(reviewedAtText);
    if (!parsed)
        throw badRequest("invalid reviewed_at");
    // A review from the future (a wrong device clock, or a forged one) counts as made now:
    // its due date would otherwise sort before every real one.
    const QDateTime reviewedAt = std::min(*parsed, context_.now());

    return context_.store.userTransaction(user.id, [&](SqlSession &db) {
        Entities entities(db, user.id);
        const auto earlierCard =
            db.query("SELECT card_id FROM reviews WHERE user_id = $1 AND operation_id = $2", user.id, operationId)
                .single([](const SqlRow &row) { return row.text(0); });
        // A repeat names the same card; an id used for another card would drop this review.
        if (earlierCard && *earlierCard != cardId)
            throw conflict("operation_id was used for another card");
        auto card = entities.card(cardId);
        if (earlierCard) {
            // The review was stored before; the answer is the card as it is now.
            protocol::ReviewAnswer answer;
            if (card)
                answer.card = entities.withMedia(*card);
            return protocol::encodeReviewAnswer(answer);
        }
        if (!card)
            throw notFound("card not found");
        if (card->version != cardVersion)
            throw conflict("card version mismatch");

        const SchedState state = stateOf(*card);
        const ScheduleResult scheduled =
            resolveScheduler(profileOf(user), state)->schedule(state, int(rating), reviewedAt);
        const QString deckId = card->deckId;
        const QString beforeSched = card->schedJson, beforeDue = card->due;
        card->schedJson = scheduled.state.encode();
        card->due = formatTimestamp(scheduled.due);
        card->version += 1;
        card->updatedAt = context_.timestamp();
        entities.saveCard(*card);
        // The days since this card's previous review in the log (none for its first), and the
        // next place in the user's log.
        const QString reviewedAtText = formatTimestamp(reviewedAt);
        const auto previous = db.query("SELECT MAX(reviewed_at) FROM reviews "
                                       "WHERE user_id = $1 AND card_id = $2 AND reviewed_at <= $3",
                                       user.id, cardId, reviewedAtText)
                                  .single([](const SqlRow &row) { return row.optionalText(0); });
        const auto previousAt = previous && *previous ? parseTimestamp(**previous) : std::nullopt;
        const std::optional<double> elapsedDays =
            previousAt ? std::optional(double(previousAt->msecsTo(reviewedAt)) / 86'400'000.0) : std::nullopt;
        db.execute("INSERT INTO reviews (user_id, operation_id, card_id, device_id, rating, card_version, "
                   "reviewed_at, received_at, deck_id, elapsed_days, previous_interval, algorithm, seq, "
                   "before_sched, before_due, after_sched) "
                   "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, $15, $16)",
                   user.id, operationId, cardId, deviceId, rating, cardVersion, reviewedAtText, context_.timestamp(),
                   deckId, elapsedDays, state.interval, scheduled.state.algorithm, nextReviewSeq(db, user.id),
                   beforeSched, beforeDue, card->schedJson);
        return protocol::encodeReviewAnswer({entities.withMedia(*card)});
    });
}

Json ReviewService::preview(const User &user, const QString &cardId)
{
    if (cardId.isEmpty())
        throw badRequest("missing card_id");
    const auto card = context_.store.transaction(
        [&](SqlSession &db) { return Entities(db, user.id).card(cardId); });
    if (!card)
        throw notFound("card not found");
    const auto intervals = previewIntervals(profileOf(user), stateOf(*card), context_.now());
    Json previews = Json::array();
    for (int rating = 1; rating <= 4; ++rating) {
        Json entry = Json::object();
        entry["rating"] = rating;
        entry["interval_days"] = intervals[std::size_t(rating - 1)];
        previews.push_back(std::move(entry));
    }
    Json answer = Json::object();
    answer["card_id"] = toStd(cardId);
    answer["card_version"] = card->version;
    answer["previews"] = std::move(previews);
    return answer;
}

Json ReviewService::log(const User &user, const std::string &cursorText, const std::string &limitText)
{
    // Named members, not a structured binding: clang 14 cannot capture those in a lambda.
    const PageRequest request = pageRequest(cursorText, limitText, maxLogLimit);
    const std::int64_t cursor = request.cursor;
    const int limit = request.limit;
    return context_.store.transaction([&](SqlSession &db) {
        const SqlRows rows = db.query("SELECT seq, operation_id, card_id, deck_id, rating, reviewed_at, elapsed_days, "
                                      "previous_interval, algorithm FROM reviews WHERE user_id = $1 AND seq > $2 "
                                      "ORDER BY seq LIMIT $3",
                                      user.id, cursor, std::int64_t(limit) + 1);
        protocol::ReviewLogPage page;
        std::int64_t last = cursor;
        for (int r = 0; r < rows.size(); ++r) {
            if (page.reviews.size() == std::size_t(limit)) {
                page.hasMore = true;
                break;
            }
            const SqlRow row = rows[r];
            last = row.integer(0);
            page.reviews.push_back({row.text(1), row.text(2), row.optionalText(3).value_or(QString()), row.integer(4),
                                    row.text(5), row.optionalReal(6), row.optionalReal(7),
                                    row.optionalText(8).value_or(QString())});
        }
        page.nextCursor = QString::number(last);
        return protocol::encodeReviewLogPage(page);
    });
}

} // namespace mnemara::server
