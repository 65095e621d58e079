#include "sync_service.h"

#include "domain/deck_rules.h"
#include "domain/models.h"
#include "domain/scheduler.h"
#include "records/operation_words.h"
#include "sqlite/statement_helpers.h"
#include "entities.h"
#include "http_error.h"

#include <QSet>

namespace mnemara::server {

namespace {

// Why an operation cannot be applied; it answers "rejected" with this text.
struct Rejection {
    std::string reason;
};

std::int64_t integerOr(const Json &object, const char *member, std::int64_t fallback)
{
    const auto it = object.find(member);
    if (it == object.end() || !it->is_number())
        return fallback;
    return truncatedInteger(*it);
}

QString optionalPayloadText(const Json &payload, const char *member)
{
    const auto it = payload.find(member);
    if (it == payload.end() || it->is_null())
        return {};
    if (!it->is_string())
        throw Rejection{std::string(member) + " must be text"};
    return toQString(it->get<std::string>());
}

const Json &payloadObject(const Json &op, const char *member)
{
    const auto it = op.find(member);
    if (it == op.end() || !it->is_object())
        throw Rejection{std::string("missing ") + member + " payload"};
    return *it;
}

DeckValues deckValues(const Json &payload)
{
    if (!textMember(payload, "name"))
        throw Rejection{"name must be text"};
    try {
        return validateDeckValues(optionalPayloadText(payload, "name"), optionalPayloadText(payload, "description"),
                                  optionalPayloadText(payload, "color"), optionalPayloadText(payload, "language"),
                                  optionalPayloadText(payload, "translation_language"));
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

struct CardContent {
    QString deckId, cardType, fieldsJson, tagsJson;
};

CardContent cardContent(Entities &entities, const Json &payload)
{
    CardContent content;
    content.deckId = optionalPayloadText(payload, "deck_id");
    if (content.deckId.isEmpty() || !entities.deck(content.deckId))
        throw Rejection{"deck not found"};
    content.cardType = optionalPayloadText(payload, "card_type");
    if (!CardTypes::all.contains(content.cardType))
        throw Rejection{"unknown card type"};

    const auto fields = payload.find("fields");
    if (fields == payload.end() || !fields->is_object())
        throw Rejection{"fields must be an object"};
    CardFields cardFields;
    for (const auto &[key, value] : fields->items()) {
        if (!value.is_string())
            throw Rejection{"field " + key + " must be text"};
        cardFields.set(toQString(key), toQString(value.get<std::string>()));
    }
    try {
        validateCardFields(content.cardType, cardFields);
    } catch (const CardValidationException &error) {
        throw Rejection{error.code() == QStringLiteral("clozeMarker") ? "cloze text has no deletion"
                                                                      : "a required field is blank"};
    }
    content.fieldsJson = toQString(fields->dump());

    Json tags = Json::array();
    if (const auto it = payload.find("tags"); it != payload.end() && !it->is_null()) {
        if (!it->is_array())
            throw Rejection{"tags must be an array"};
        for (const Json &tag : *it) {
            if (!tag.is_string())
                throw Rejection{"tags must be texts"};
            tags.push_back(tag);
        }
    }
    content.tagsJson = toQString(tags.dump());
    return content;
}

Json result(const Json &operationId, const QString &status)
{
    Json json = Json::object();
    json["operation_id"] = operationId;
    json["status"] = toStd(status);
    return json;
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
    // Operations of this request that were not applied: their dependants must wait.
    QSet<QString> notApplied;
    // Operations commit in groups, in order: a commit writes each changed page once for
    // the whole group instead of once per operation, and the store is free for other
    // requests between groups. A repeat after a lost answer finds every committed
    // operation applied; a failure rolls back its group only, as one operation's failure
    // did when each committed on its own (the request fails either way).
    if (const QDateTime now = context_.now(); purge_.due(now))
        context_.store.transaction([&](SqliteConnection &db) {
            db.prepare("DELETE FROM applied_ops WHERE applied_at <= ?")
                .bindAll(formatTimestamp(now.addDays(-appliedOperationDays)))
                .run();
        });
    const std::size_t count = ops->size();
    // Each result carries its entity's present state, which may be far larger than the
    // operation (a conflict or a repeat on a large card). Once the results hold
    // maxAnswerBytes, the remaining operations are answered "send again" unapplied, so that
    // a small request cannot make a huge answer; the app sends them in its next pass.
    std::size_t answerBytes = 0;
    for (std::size_t first = 0; first < count; first += operationsPerCommit) {
        const std::size_t end = std::min(count, first + std::size_t(operationsPerCommit));
        std::vector<Outcome> outcomes = context_.store.transaction([&](SqliteConnection &db) {
            std::vector<Outcome> group;
            for (std::size_t i = first; i < end; ++i) {
                const Json &op = (*ops)[i];
                if (answerBytes < maxAnswerBytes) {
                    group.push_back(_apply(db, user, op, notApplied));
                    answerBytes += group.back().result.dump().size();
                } else {
                    Json postponed = result(textOrNull(textMember(op, "operation_id")), push_status::retryableError);
                    postponed["error"] = "the answer to this push is full; send again";
                    group.push_back({std::move(postponed), false, {}});
                }
                if (!group.back().applied)
                    if (const auto id = textMember(op, "operation_id"))
                        notApplied.insert(*id);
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

SyncService::Outcome SyncService::_apply(SqliteConnection &db, const User &user, const Json &op,
                                         const QSet<QString> &notApplied)
{
    const auto operationId = textMember(op, "operation_id");
    const Json idJson = operationId ? Json(toStd(*operationId)) : Json(nullptr);
    if (!operationId || operationId->isEmpty() || operationId->size() > limits_.idLength) {
        Json rejected = result(idJson, push_status::rejected);
        rejected["error"] = !operationId || operationId->isEmpty() ? "missing operation_id" : "operation_id is too long";
        return {rejected, false, {}};
    }
    Entities entities(db, user.id);

    auto &applied = db.prepare("SELECT entity_type, entity_id FROM applied_ops WHERE user_id = ? AND operation_id = ?");
    applied.bindAll(user.id, *operationId);
    if (const auto earlier = sql::single(applied, [](Statement &row) { return std::pair(row.text(0), row.text(1)); })) {
        Json duplicate = result(idJson, push_status::duplicate);
        entities.addCurrentState(earlier->first, earlier->second, duplicate);
        return {duplicate, true, {}};
    }

    if (const auto deps = op.find("dependencies"); deps != op.end() && deps->is_array()) {
        if (deps->size() > std::size_t(limits_.dependenciesPerOperation)) {
            Json rejected = result(idJson, push_status::rejected);
            rejected["error"] = "too many dependencies";
            return {rejected, false, {}};
        }
        // A client sends an operation once everything it depends on was answered: a
        // dependency refused in this request may still go through on a retry, one that was
        // never applied (refused in an earlier push, or never sent) will not.
        for (const Json &dependency : *deps) {
            if (!dependency.is_string())
                continue;
            const QString dependencyId = toQString(dependency.get<std::string>());
            if (notApplied.contains(dependencyId)) {
                Json retry = result(idJson, push_status::retryableError);
                retry["error"] = "dependency not applied";
                return {retry, false, {}};
            }
            auto &known = db.prepare("SELECT COUNT(*) FROM applied_ops WHERE user_id = ? AND operation_id = ?");
            known.bindAll(user.id, dependencyId);
            if (sql::integerOrZero(known) == 0) {
                Json rejected = result(idJson, push_status::rejected);
                rejected["error"] = "dependency was never applied";
                return {rejected, false, {}};
            }
        }
    }

    const QString entityType = textMember(op, "entity_type").value_or(QString());
    const QString entityId = textMember(op, "entity_id").value_or(QString());
    const QString action = textMember(op, "action").value_or(QString());
    const std::int64_t baseVersion = integerOr(op, "base_version", 0);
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
        if (const auto tombstone = entities.tombstone(entityType, entityId)) {
            Json conflicting = result(idJson, push_status::conflict);
            conflicting["tombstone"] = Entities::tombstoneJson(*tombstone);
            return {conflicting, false, {}};
        }
        const auto deck = entityType == deckType ? entities.deck(entityId) : std::nullopt;
        const auto card = entityType == cardType ? entities.card(entityId) : std::nullopt;
        const std::int64_t currentVersion = deck ? deck->version : card ? card->version : 0;
        if ((deck || card) && baseVersion < currentVersion) {
            Json conflicting = result(idJson, push_status::conflict);
            entities.addCurrentState(entityType, entityId, conflicting);
            return {conflicting, false, {}};
        }
        // The server hands out versions: a change made on one it never handed out is forged.
        if ((deck || card) && baseVersion > currentVersion)
            throw Rejection{"base_version is ahead of the entity's version"};

        Outcome outcome{result(idJson, push_status::accepted), true, {}};
        if (action == entity_kinds::remove) {
            // A delete of an entity the account never had stores no tombstone: there is
            // nothing for other devices to remove.
            if (deck)
                outcome.filesToDiscard = entities.deleteDeck(*deck, *operationId, now);
            else if (card)
                outcome.filesToDiscard = entities.deleteCard(*card, *operationId, now);
        } else if (entityType == deckType) {
            const DeckValues values = deckValues(payloadObject(op, "deck"));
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
        } else {
            const CardContent content = cardContent(entities, payloadObject(op, "card"));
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
        }
        db.prepare("INSERT INTO applied_ops (user_id, operation_id, entity_type, entity_id, applied_at) "
                   "VALUES (?, ?, ?, ?, ?)")
            .bindAll(user.id, *operationId, entityType, entityId, now)
            .run();
        entities.addCurrentState(entityType, entityId, outcome.result);
        return outcome;
    } catch (const Rejection &rejection) {
        Json rejected = result(idJson, push_status::rejected);
        rejected["error"] = rejection.reason;
        return {rejected, false, {}};
    }
}

std::int64_t SyncService::_roomFor(Entities &entities, std::int64_t growth) const
{
    if (growth > 0 && entities.contentBytes() + growth > limits_.contentBytesPerUser)
        throw Rejection{"content quota reached"};
    return growth;
}

Json SyncService::pull(const User &user, const std::string &cursorText, const std::string &limitText)
{
    std::int64_t cursor = 0;
    if (!cursorText.empty()) {
        bool ok = false;
        cursor = QString::fromStdString(cursorText).toLongLong(&ok);
        if (!ok || cursor < 0)
            throw badRequest("invalid cursor");
    }
    bool limitOk = false;
    int limit = QString::fromStdString(limitText).toInt(&limitOk);
    limit = limitOk ? std::clamp(limit, 1, maxPullLimit) : maxPullLimit;

    return context_.store.transaction([&](SqliteConnection &db) {
        auto &select = db.prepare("SELECT seq, entity_type, entity_id FROM changes WHERE user_id = ? AND seq > ? "
                                  "ORDER BY seq LIMIT ?");
        select.bindAll(user.id, cursor, std::int64_t(limit) + 1);
        struct Entry {
            std::int64_t seq;
            QString entityType, entityId;
        };
        auto entries = sql::collect(select, [](Statement &row) { return Entry{row.integer(0), row.text(1), row.text(2)}; });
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
            Json change = Json::object();
            change["action"] = toStd(entity_kinds::upsert);
            entities.addCurrentState(entry.entityType, entry.entityId, change);
            if (change.contains("tombstone"))
                change["action"] = toStd(entity_kinds::remove);
            answerBytes += change.dump().size();
            changes.push_back(std::move(change));
        }
        const std::size_t included = changes.size();
        Json answer = Json::object();
        answer["changes"] = std::move(changes);
        answer["next_cursor"] = std::to_string(included == 0 ? cursor : entries[included - 1].seq);
        answer["has_more"] = hasMore || included < entries.size();
        return answer;
    });
}

} // namespace mnemara::server
