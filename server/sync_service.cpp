#include "sync_service.h"

#include "domain/deck_rules.h"
#include "domain/models.h"
#include "domain/scheduler.h"
#include "protocol/content.h"
#include "protocol/malformed_message.h"
#include "protocol/pull.h"
#include "protocol/push.h"
#include "records/operation_words.h"
#include "entities.h"
#include "http_error.h"
#include "request_fields.h"

#include <QSet>

#include <algorithm>

namespace mnemara::server {

namespace {

// Why an operation cannot be applied; it answers "rejected" with this text.
struct Rejection {
    std::string reason;
};

// The upsert's content; rejected when the operation carries none.
const Json &contentOf(const protocol::PushOperation &op)
{
    if (!op.content || !op.content->is_object())
        throw Rejection{"missing " + toStd(op.entityType) + " payload"};
    return *op.content;
}

DeckValues deckValues(const Json &content)
{
    try {
        const DeckValues sent = protocol::decodeDeckContent(content);
        return validateDeckValues(sent.name, sent.description, sent.color, sent.language, sent.translationLanguage);
    } catch (const protocol::MalformedMessage &error) {
        throw Rejection{error.what()};
    } catch (const DeckValidationException &error) {
        static const QHash<QString, std::string> reasons{
            {QStringLiteral("name"), "deck name is blank"},
            {QStringLiteral("nameTooLong"), "deck name is longer than 200 characters"},
            {QStringLiteral("language"), "invalid language tag"},
            {QStringLiteral("translationLanguage"), "invalid translation language tag"},
        };
        throw Rejection{reasons.value(error.code(), "invalid deck")};
    }
}

protocol::CardContent cardContent(Entities &entities, const Json &content)
{
    protocol::CardContent card;
    try {
        card = protocol::decodeCardContent(content);
    } catch (const protocol::MalformedMessage &error) {
        throw Rejection{error.what()};
    }
    if (card.deckId.isEmpty() || !entities.deck(card.deckId))
        throw Rejection{"deck not found"};
    if (!CardTypes::all.contains(card.cardType))
        throw Rejection{"unknown card type"};
    try {
        validateCardFields(card.cardType, card.fields);
    } catch (const CardValidationException &error) {
        throw Rejection{error.code() == QStringLiteral("clozeMarker") ? "cloze text has no deletion"
                                                                      : "a required field is blank"};
    }
    return card;
}

Json result(const std::optional<QString> &operationId, const QString &status, std::optional<std::string> error = {},
            protocol::EntityState state = {})
{
    protocol::PushResult answer;
    answer.operationId = operationId;
    answer.status = status;
    if (error)
        answer.error = QString::fromStdString(*error);
    answer.state = std::move(state);
    return protocol::encodeResult(answer);
}

} // namespace

struct SyncService::Outcome {
    Json result;
    bool applied = false;
    QStringList filesToDiscard;
};

SyncService::SyncService(ServerContext &context, ContentLimits limits,
                         std::function<void(const QStringList &)> discardFiles)
    : context_(context), limits_(limits), discardFiles_(std::move(discardFiles))
{
}

Json SyncService::push(const User &user, const Json &body)
{
    const auto ops = body.find("ops");
    if (ops == body.end() || !ops->is_array())
        throw badRequest("ops must be an array");
    if (ops->size() > std::size_t(limits_.operationsPerPush))
        throw HttpError(413, "more than " + std::to_string(limits_.operationsPerPush) + " operations in one push");
    Json results = Json::array();
    // Operations of this request that were not applied: their dependants must wait. Those
    // known to be applied (in this request or before): their dependants need not look.
    QSet<QString> notApplied;
    QSet<QString> knownApplied;
    // Operations commit in groups, in order: a commit writes each changed page once for
    // the whole group instead of once per operation, and the store is free for other
    // requests between groups. A repeat after a lost answer finds every committed
    // operation applied; a failure rolls back its group only, as one operation's failure
    // did when each committed on its own (the request fails either way).
    if (const QDateTime now = context_.now(); purge_.due(now))
        context_.store.transaction([&](SqlSession &db) {
            db.execute("DELETE FROM applied_ops WHERE applied_at <= $1", formatTimestamp(now.addDays(-appliedOperationDays)));
        });
    const std::size_t count = ops->size();
    // Each result carries its entity's present state, which may be far larger than the
    // operation (a conflict or a repeat on a large card). Once the results hold
    // maxAnswerBytes, the remaining operations are answered "send again" unapplied, so that
    // a small request cannot make a huge answer; the app sends them in its next pass.
    std::size_t answerBytes = 0;
    for (std::size_t first = 0; first < count; first += operationsPerCommit) {
        const std::size_t end = std::min(count, first + std::size_t(operationsPerCommit));
        std::vector<Outcome> outcomes = context_.store.userTransaction(user.id, [&](SqlSession &db) {
            std::vector<Outcome> group;
            for (std::size_t i = first; i < end; ++i) {
                const protocol::PushOperation op = protocol::decodeOperation((*ops)[i]);
                if (answerBytes < maxAnswerBytes) {
                    group.push_back(_apply(db, user, op, notApplied, knownApplied));
                    answerBytes += group.back().result.dump().size();
                } else {
                    group.push_back({result(op.operationId, push_status::retryableError,
                                            "the answer to this push is full; send again"),
                                     false,
                                     {}});
                }
                if (op.operationId)
                    (group.back().applied ? knownApplied : notApplied).insert(*op.operationId);
            }
            return group;
        });
        for (Outcome &outcome : outcomes) {
            if (!outcome.filesToDiscard.isEmpty() && discardFiles_)
                discardFiles_(outcome.filesToDiscard);
            results.push_back(std::move(outcome.result));
        }
    }
    Json answer = Json::object();
    answer["results"] = std::move(results);
    return answer;
}

SyncService::Outcome SyncService::_apply(SqlSession &db, const User &user, const protocol::PushOperation &op,
                                         const QSet<QString> &notApplied, QSet<QString> &knownApplied)
{
    const auto &operationId = op.operationId;
    if (!operationId || operationId->isEmpty() || operationId->size() > limits_.idLength)
        return {result(operationId, push_status::rejected,
                       !operationId || operationId->isEmpty() ? "missing operation_id" : "operation_id is too long"),
                false,
                {}};
    // Refused before any statement: a NUL reaching the database would end the whole group.
    if (!SqlSession::storable(*operationId) || !SqlSession::storable(op.entityId) || !SqlSession::storable(op.entityType)
        || !SqlSession::storable(op.action)
        || std::any_of(op.dependencies.begin(), op.dependencies.end(), [](const QString &id) { return !SqlSession::storable(id); })
        || (op.content && op.content->dump().find("\\u0000") != std::string::npos))
        return {result(operationId, push_status::rejected, "text holds a NUL character"), false, {}};

    Entities entities(db, user.id);

    if (const auto earlier = db.query("SELECT entity_type, entity_id FROM applied_ops WHERE user_id = $1 AND operation_id = $2",
                                      user.id, *operationId)
                                 .single([](const SqlRow &row) { return std::pair(row.text(0), row.text(1)); })) {
        return {result(operationId, push_status::duplicate, {}, entities.currentState(earlier->first, earlier->second)),
                true,
                {}};
    }

    if (op.dependencies.size() > limits_.dependenciesPerOperation)
        return {result(operationId, push_status::rejected, "too many dependencies"), false, {}};
    // A client sends an operation once everything it depends on was answered: a dependency
    // refused in this request may still go through on a retry, one that was never applied
    // (refused in an earlier push, or never sent) will not.
    for (const QString &dependencyId : op.dependencies) {
        if (notApplied.contains(dependencyId))
            return {result(operationId, push_status::retryableError, "dependency not applied"), false, {}};
        // Many operations of a push share a dependency (the cards of a new deck): looked up once.
        if (knownApplied.contains(dependencyId))
            continue;
        if (db.query("SELECT COUNT(*) FROM applied_ops WHERE user_id = $1 AND operation_id = $2", user.id, dependencyId)
                .integerOrZero()
            == 0)
            return {result(operationId, push_status::rejected, "dependency was never applied"), false, {}};
        knownApplied.insert(dependencyId);
    }

    const QString &entityType = op.entityType;
    const QString &entityId = op.entityId;
    const QString &action = op.action;
    const std::int64_t baseVersion = op.baseVersion;
    const QString now = context_.timestamp();
    try {
        if (entityType != deckType && entityType != cardType)
            throw Rejection{"unknown entity type"};
        if (entityId.isEmpty())
            throw Rejection{"missing entity_id"};
        if (entityId.size() > limits_.idLength)
            throw Rejection{"entity_id is too long"};
        if (action != entity_kinds::upsert && action != entity_kinds::remove)
            throw Rejection{"unknown action"};

        // A deleted entity stays deleted: whatever arrives later for it is a conflict.
        if (auto tombstone = entities.tombstone(entityType, entityId))
            return {result(operationId, push_status::conflict, {}, {.tombstone = std::move(tombstone)}), false, {}};
        const auto deck = entityType == deckType ? entities.deck(entityId) : std::nullopt;
        const auto card = entityType == cardType ? entities.card(entityId) : std::nullopt;
        const std::int64_t currentVersion = deck ? deck->version : card ? card->version : 0;
        if ((deck || card) && baseVersion < currentVersion)
            return {result(operationId, push_status::conflict, {}, entities.currentState(entityType, entityId)),
                    false,
                    {}};
        // The server hands out versions: a change made on one it never handed out is forged.
        if ((deck || card) && baseVersion > currentVersion)
            throw Rejection{"base_version is ahead of the entity's version"};

        Outcome outcome{Json(), true, {}};
        // The saved row is the entity's state; a removal's is read back (its tombstone).
        protocol::EntityState saved;
        if (action == entity_kinds::remove) {
            // A delete of an entity the account never had stores no tombstone: there is
            // nothing for other devices to remove.
            if (deck)
                outcome.filesToDiscard = entities.deleteDeck(*deck, *operationId, now);
            else if (card)
                outcome.filesToDiscard = entities.deleteCard(*card, *operationId, now);
        } else if (entityType == deckType) {
            const DeckValues values = deckValues(contentOf(op));
            if (values.description.toUcs4().size() > limits_.deckDescriptionLength)
                throw Rejection{"deck description is too long"};
            if (!deck && entities.deckCount() >= limits_.decksPerUser)
                throw Rejection{"deck quota reached"};
            DeckRow row = deck.value_or(DeckRow{.accountId = user.id, .id = entityId, .createdAt = now});
            row.name = values.name;
            row.description = values.description;
            row.color = values.color;
            row.language = values.language;
            row.translationLanguage = values.translationLanguage;
            row.version = currentVersion + 1;
            row.updatedAt = now;
            entities.saveDeck(row, _roomFor(entities, Entities::contentSize(row) - (deck ? Entities::contentSize(*deck) : 0)));
            saved.deck = std::move(row);
        } else {
            const protocol::CardContent content = cardContent(entities, contentOf(op));
            if (content.fieldsJson.toUtf8().size() + content.tagsJson.toUtf8().size() > limits_.cardBytes)
                throw Rejection{"card is larger than " + std::to_string(limits_.cardBytes / 1024) + " KiB"};
            CardRow row;
            if (card) {
                row = *card;
            } else {
                if (limits_.cardsPerUser && entities.cardCount() >= *limits_.cardsPerUser)
                    throw Rejection{"card quota reached"};
                // A new card starts fresh in the user's algorithm and is due at once.
                row.accountId = user.id;
                row.id = entityId;
                row.schedJson = SchedState::freshFor(user.srAlgorithm).encode();
                row.due = now;
                row.createdAt = now;
            }
            row.deckId = content.deckId;
            row.cardType = content.cardType;
            row.fieldsJson = content.fieldsJson;
            row.tagsJson = content.tagsJson;
            row.version = currentVersion + 1;
            row.updatedAt = now;
            entities.saveCard(row, _roomFor(entities, Entities::contentSize(row) - (card ? Entities::contentSize(*card) : 0)));
            saved.card = entities.withMedia(std::move(row));
        }
        db.execute("INSERT INTO applied_ops (user_id, operation_id, entity_type, entity_id, applied_at) "
                   "VALUES ($1, $2, $3, $4, $5)",
                   user.id, *operationId, entityType, entityId, now);
        if (saved.empty())
            saved = entities.currentState(entityType, entityId);
        outcome.result = result(operationId, push_status::accepted, {}, std::move(saved));
        return outcome;
    } catch (const Rejection &rejection) {
        return {result(operationId, push_status::rejected, rejection.reason), false, {}};
    }
}

std::int64_t SyncService::_roomFor(Entities &entities, std::int64_t growth) const
{
    if (growth > 0 && entities.contentBytes() + growth > limits_.contentBytesPerUser)
        throw Rejection{"content quota reached"};
    return growth;
}

Json SyncService::pull(const User &user, const std::string &cursorText, const std::string &limitText,
                       const std::string &totalText)
{
    // Named members, not a structured binding: clang 14 cannot capture those in a lambda.
    const PageRequest request = pageRequest(cursorText, limitText, maxPullLimit);
    const std::int64_t cursor = request.cursor;
    const int limit = request.limit;

    return context_.store.transaction([&](SqlSession &db) {
        struct Entry {
            std::int64_t seq;
            QString entityType, entityId;
        };
        auto entries = db.query("SELECT seq, entity_type, entity_id FROM changes WHERE user_id = $1 AND seq > $2 "
                                "ORDER BY seq LIMIT $3",
                                user.id, cursor, std::int64_t(limit) + 1)
                           .collect([](const SqlRow &row) { return Entry{row.integer(0), row.text(1), row.text(2)}; });
        const bool hasMore = entries.size() > std::size_t(limit);
        if (hasMore)
            entries.resize(std::size_t(limit));

        Entities entities(db, user.id);
        Json changes = Json::array();
        // A page ends early once it holds maxAnswerBytes (at least one change goes out).
        std::size_t answerBytes = 0;
        for (const Entry &entry : entries) {
            if (answerBytes >= maxAnswerBytes)
                break;
            protocol::PullChange change{entity_kinds::upsert, entities.currentState(entry.entityType, entry.entityId)};
            if (change.state.tombstone)
                change.action = entity_kinds::remove;
            Json encoded = protocol::encodeChange(change);
            answerBytes += encoded.dump().size();
            changes.push_back(std::move(encoded));
        }
        const std::size_t included = changes.size();
        std::optional<std::int64_t> total;
        if (totalText == "1")
            total = db.query("SELECT COUNT(*) FROM changes WHERE user_id = $1 AND seq > $2 AND entity_type = $3",
                             user.id, cursor, cardType)
                        .integerOrZero();
        return protocol::encodePage(std::move(changes), QString::number(included == 0 ? cursor : entries[included - 1].seq),
                                    hasMore || included < entries.size(), total);
    });
}

} // namespace mnemara::server
