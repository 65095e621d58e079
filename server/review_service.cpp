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

// The request as `decode` reads it; a malformed one is a bad request.
template <typename Decode>
auto decodedRequest(const Json &body, Decode decode)
{
    try {
        return decode(body);
    } catch (const protocol::MalformedMessage &error) {
        throw badRequest(error.what());
    }
}

void refuseLongIds(std::initializer_list<std::pair<const QString *, const char *>> ids, int idLength)
{
    for (const auto &[text, name] : ids)
        if (text->size() > idLength)
            throw badRequest(std::string(name) + " is too long");
}

// The card id a review under `operationId` was stored or taken back for, if either.
std::optional<QString> loggedCard(SqlSession &db, const char *table, const QString &userId, const QString &operationId)
{
    return db.query(std::string("SELECT card_id FROM ") + table + " WHERE user_id = $1 AND operation_id = $2", userId,
                    operationId)
        .single([](const SqlRow &row) { return row.text(0); });
}

// Answers a review or revert done before: the card as it is now, none when it is gone.
Json repeatedAnswer(Entities &entities, const std::optional<CardRow> &card)
{
    protocol::ReviewAnswer answer;
    if (card)
        answer.card = entities.withMedia(*card);
    return protocol::encodeReviewAnswer(answer);
}

} // namespace

Json ReviewService::submit(const User &user, const Json &body)
{
    const protocol::ReviewSubmission submission = decodedRequest(body, protocol::decodeSubmission);
    refuseLongIds({{&submission.operationId, "operation_id"}, {&submission.deviceId, "device_id"},
                   {&submission.cardId, "card_id"}},
                  limits_.idLength);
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
        auto earlierCard = loggedCard(db, "reviews", user.id, operationId);
        // Taken back before this copy arrived (the first one's answer was lost and the device
        // sent it again late): it stays taken back.
        if (!earlierCard)
            earlierCard = loggedCard(db, "review_removals", user.id, operationId);
        // A repeat names the same card; an id used for another card would drop this review.
        if (earlierCard && *earlierCard != cardId)
            throw conflict("operation_id was used for another card");
        auto card = entities.card(cardId);
        if (earlierCard)
            return repeatedAnswer(entities, card);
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

Json ReviewService::revert(const User &user, const Json &body)
{
    const protocol::ReviewRevert revert = decodedRequest(body, protocol::decodeRevert);
    refuseLongIds({{&revert.operationId, "operation_id"}, {&revert.cardId, "card_id"}}, limits_.idLength);
    const QString &operationId = revert.operationId;
    const QString &cardId = revert.cardId;

    return context_.store.userTransaction(user.id, [&](SqlSession &db) {
        struct Stored {
            QString cardId;
            std::optional<QString> beforeSched, beforeDue, afterSched;
        };
        const auto stored = db.query("SELECT card_id, before_sched, before_due, after_sched FROM reviews "
                                     "WHERE user_id = $1 AND operation_id = $2",
                                     user.id, operationId)
                                .single([](const SqlRow &row) {
                                    return Stored{row.text(0), row.optionalText(1), row.optionalText(2),
                                                  row.optionalText(3)};
                                });
        const auto removedCard = stored ? std::nullopt : loggedCard(db, "review_removals", user.id, operationId);
        if ((stored && stored->cardId != cardId) || (removedCard && *removedCard != cardId))
            throw conflict("operation_id was used for another card");
        Entities entities(db, user.id);
        auto card = entities.card(cardId);
        if (removedCard)
            return repeatedAnswer(entities, card);
        if (!card)
            throw notFound("card not found");
        if (stored) {
            // The schedule the review left must still be the card's: a later review (from
            // another device) is not undone with it, nor is a review logged before the
            // schedules were kept. Edits of the fields leave the schedule.
            if (!stored->afterSched || !stored->beforeSched || !stored->beforeDue
                || card->schedJson != *stored->afterSched)
                throw conflict("card changed since the review");
            card->schedJson = *stored->beforeSched;
            card->due = *stored->beforeDue;
            // Out of the log, and so out of the weights fitted to it.
            db.execute("DELETE FROM reviews WHERE user_id = $1 AND operation_id = $2", user.id, operationId);
        }
        // A new version every device pulls; also when there was nothing to restore, since the
        // device asking has the review's schedule on its card and may never get this answer.
        card->version += 1;
        card->updatedAt = context_.timestamp();
        entities.saveCard(*card);
        // A review never stored may still be on its way (its answer was lost, not the
        // request): the removal keeps it from being stored when it comes.
        db.execute("INSERT INTO review_removals (user_id, operation_id, card_id, seq, removed_at) "
                   "VALUES ($1, $2, $3, $4, $5)",
                   user.id, operationId, cardId, nextReviewSeq(db, user.id), context_.timestamp());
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
        // Reviews and removals share the numbering: the page is the first of both merged, so
        // each kind's first limit + 1 are enough to fill it and to tell whether more follow.
        // One statement, so one snapshot: two would let a review and a later removal commit
        // between them (PostgreSQL reads committed rows per statement), and the page would
        // end past a review it never saw.
        const SqlRows rows = db.query(
            "SELECT seq, operation_id, card_id, deck_id, rating, reviewed_at, elapsed_days, previous_interval, "
            "algorithm, removed FROM ("
            "SELECT * FROM (SELECT seq, operation_id, card_id, deck_id, rating, reviewed_at, elapsed_days, "
            "previous_interval, algorithm, 0 AS removed FROM reviews WHERE user_id = $1 AND seq > $2 "
            "ORDER BY seq LIMIT $3) AS logged "
            "UNION ALL "
            "SELECT * FROM (SELECT seq, operation_id, card_id, CAST(NULL AS TEXT), CAST(NULL AS BIGINT), "
            "CAST(NULL AS TEXT), CAST(NULL AS DOUBLE PRECISION), CAST(NULL AS DOUBLE PRECISION), "
            "CAST(NULL AS TEXT), 1 "
            "FROM review_removals WHERE user_id = $1 AND seq > $2 ORDER BY seq LIMIT $3) AS taken_back"
            ") AS feed ORDER BY seq LIMIT $3",
            user.id, cursor, std::int64_t(limit) + 1);
        protocol::ReviewLogPage page;
        std::int64_t last = cursor;
        for (int r = 0; r < rows.size(); ++r) {
            if (page.reviews.size() + page.removed.size() == std::size_t(limit)) {
                page.hasMore = true;
                break;
            }
            const SqlRow row = rows[r];
            last = row.integer(0);
            if (row.integer(9) != 0)
                page.removed.push_back(row.text(1));
            else
                page.reviews.push_back({row.text(1), row.text(2), row.optionalText(3).value_or(QString()),
                                        row.integer(4), row.text(5), row.optionalReal(6), row.optionalReal(7),
                                        row.optionalText(8).value_or(QString())});
        }
        page.nextCursor = QString::number(last);
        return protocol::encodeReviewLogPage(page);
    });
}

} // namespace mnemara::server
