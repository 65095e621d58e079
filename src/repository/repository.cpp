/*
 * Reads and changes decks, cards, reviews and imports in the local store, and queues what the
 * server must hear of in the same transaction. Apart from the retry of failed operations, a change
 * first awaits its Context, then hands a lambda to write, which runs it on the database worker
 * with a fresh Writer. The Writer turns row changes into outbox operations numbered through the
 * shared Sequencer, while reviews go to a queue of their own. Reads skip the Context and go
 * straight to the store. Sequencer and DuplicateKeys outlive single operations, so the work holds
 * them by shared pointer.
 */
#include "repository/repository.h"

#include "protocol/content.h"
#include "records/operation_words.h"

#include "domain/timestamps.h"
#include "db/app_database.h"
#include "db/study_statistics_reader.h"
#include "json/json.h"
#include "platform/clock.h"
#include "platform/uuid_source.h"

namespace mnemara {

namespace {


// The form kept in fieldsJson: one JSON object of text values. Empty fields are written as they
// come, so a caller that wants them gone drops them first, as saveCard does.
Json fieldsObject(const CardFields &fields)
{
    Json object = Json::object();
    for (const auto &[key, value] : fields.entries())
        object[toStd(key)] = toStd(value);
    return object;
}

Json stringArray(const QStringList &texts)
{
    Json array = Json::array();
    for (const QString &text : texts)
        array.push_back(toStd(text));
    return array;
}

// Order is kept and the first of equal tags wins. The comparison is case-sensitive, so " verb",
// "verb" and "Verb" come out as "verb" and "Verb".
QStringList cleanTags(const QStringList &tags)
{
    QStringList clean;
    for (const QString &tag : tags) {
        const QString trimmed = tag.trimmed();
        if (!trimmed.isEmpty() && !clean.contains(trimmed))
            clean.append(trimmed);
    }
    return clean;
}

// Such an operation has not been sent, so its payload can still be swapped or the row dropped.
// Once attempts reaches 1 the server may have taken it even if no answer came back, and it has to
// stay as it is.
bool isNeverAttemptedUpsert(const OutboxRow &row)
{
    return row.action == entity_kinds::upsert && row.status == op_status::pending && row.attempts == 0;
}

} // namespace

// The last client sequence handed out in this run of the program.
struct Repository::Sequencer {
    std::int64_t last = 0;

    // The largest of last + 1, the store's largest + 1 and the time in milliseconds.
    std::int64_t _bumpSequence(std::int64_t storedMax, const QDateTime &now)
    {
        // With last at 0, a stored maximum of 41 and a clock at 5000 the result is 5000; a second
        // call in the same millisecond gives 5001. Should the clock be set back to 3000, the next
        // is 5002, so the numbers keep rising.
        last = std::max({last + 1, storedMax + 1, std::int64_t(now.toMSecsSinceEpoch())});
        return last;
    }
};

// The import's analysis runs at every typing pause against the same deck: its cards' keys
// are read once and kept until a card is written. (Every write goes through the one store
// of the database worker, so its write count sees them all.)
struct Repository::DuplicateKeys {
    QString account;
    QString deckId;
    std::uint64_t cardWrites = 0;
    std::optional<QSet<QString>> keys;

    // The reference points into the cache and holds only until a call that refills it, so use it
    // within the same unit of work.
    const QSet<QString> &of(Store &store, const QString &forAccount, const QString &forDeck)
    {
        // One deck is kept at a time: asking for another deck or account replaces the keys. The
        // write count is not per deck, so a card written elsewhere also causes a new read.
        if (!keys || account != forAccount || deckId != forDeck || cardWrites != store.cardWrites()) {
            keys = importDuplicateKeys(store.cardsByDeck(forAccount, forDeck));
            account = forAccount;
            deckId = forDeck;
            cardWrites = store.cardWrites();
        }
        return *keys;
    }
};

// What an operation needs from the UI side before it runs on the worker.
struct Repository::Context {
    QString deviceId;
    QDateTime now;
    // The same moment as now, in the text form the rows store, so all rows of one operation carry
    // one time.
    QString timestamp;
    SchedulerProfile profile;
};

namespace {

// What a delete does to the outbox: the queued operations to drop, by id, and the delete to send,
// which is none when the server cannot have heard of the entity.
struct DeletePlan {
    QStringList remove;
    std::optional<OutboxRow> operation;
};

// The worker-side half of the repository: one instance per operation.
class Writer {
public:
    // deviceId, now and timestamp are kept as references, so the Context they come from must
    // outlive the Writer; write holds both within one lambda call.
    Writer(Store &store, QString account, const QString &deviceId, const QDateTime &now, const QString &timestamp,
           UuidSource &uuids, std::function<std::int64_t(std::int64_t, const QDateTime &)> bump)
        : store(store), account(std::move(account)), deviceId(deviceId), now(now), timestamp(timestamp),
          uuids(uuids), bump(std::move(bump))
    {
    }

    // The sequence number is given here and not at the insert, so the order of these calls sets
    // the sequence. A number is used up even if coalesceOrInsert then drops the operation, so gaps
    // are normal.
    OutboxRow _operation(const QString &entityType, const QString &entityId, const QString &action,
                         std::int64_t baseVersion, std::optional<QString> payload,
                         const QStringList &dependencies = {})
    {
        return OutboxRow{
            .accountId = account,
            .operationId = uuids.next(),
            .deviceId = deviceId,
            .clientSequence = nextSequence(),
            .entityType = entityType,
            .entityId = entityId,
            .action = action,
            .baseVersion = baseVersion,
            .payloadJson = std::move(payload),
            .dependenciesJson = toQString(stringArray(dependencies).dump()),
            .status = op_status::pending,
            .attempts = 0,
            .lastError = std::nullopt,
            .createdAt = timestamp,
        };
    }

    // The store's largest sequence is read once per unit of work: every number handed out
    // after it is larger anyway.
    std::int64_t nextSequence()
    {
        if (!storedMax)
            storedMax = store.maxClientSequence(account);
        return bump(*storedMax, now);
    }

    // Replaces the payload of a never-attempted pending upsert of the entity, or adds the operation.
    void coalesceOrInsert(const OutboxRow &operation)
    {
        // Only the payload is passed on. The queued operation keeps its id, sequence, base version
        // and base payload, so two edits before a sync go out as one change on the version the
        // first was made on. The operation must have a payload; a delete has none.
        for (const OutboxRow &row : store.outboxOpsForEntity(account, operation.entityType, operation.entityId)) {
            if (isNeverAttemptedUpsert(row)) {
                store.updateOutboxPayload(account, row.operationId, *operation.payloadJson);
                return;
            }
        }
        // Also reached when an earlier upsert was attempted: that one may have arrived, so this
        // edit follows as a second operation.
        store.insertOutbox(operation);
    }

    // Reads the outbox but writes nothing there, so a caller can plan while the rows exist and
    // apply later. At version 0 with one unsent upsert, the upsert is removed and no delete is
    // made. At version 0 with a pending upsert tried once, the upsert stays and a delete on
    // version 0 follows. At version 3 with an unsent upsert, the upsert goes and a delete on
    // version 3 is made.
    DeletePlan _planEntityDelete(const QString &entityType, const QString &entityId, std::int64_t version,
                                 const QStringList &dependencies)
    {
        DeletePlan plan;
        // Rows created here start at version 0, so 1 or more means the server has given it a
        // version.
        bool serverMayKnowIt = version >= 1;
        for (const OutboxRow &row : store.outboxOpsForEntity(account, entityType, entityId)) {
            // A rejected operation is dropped with the entity, and its attempts do not count as a
            // sign that the server has it.
            if (isNeverAttemptedUpsert(row) || row.status == op_status::rejected)
                plan.remove.append(row.operationId);
            if (row.attempts >= 1 && row.status != op_status::rejected)
                serverMayKnowIt = true;
        }
        if (serverMayKnowIt)
            plan.operation = _operation(entityType, entityId, entity_kinds::remove, version, std::nullopt, dependencies);
        return plan;
    }

    // Only builds the row; create stores and queues it. Version 0 marks it as new to the server,
    // which _planEntityDelete relies on.
    DeckRow newDeck(const DeckValues &fields)
    {
        return DeckRow{.accountId = account,
                       .id = uuids.next(),
                       .name = fields.name,
                       .description = fields.description,
                       .color = fields.color,
                       .language = fields.language,
                       .translationLanguage = fields.translationLanguage,
                       .version = 0,
                       .createdAt = timestamp,
                       .updatedAt = timestamp};
    }

    // The card is due at once, since due is its moment of creation. The fields, tags and state
    // must already be encoded as text.
    CardRow newCard(const QString &deckId, const QString &cardType, const QString &fieldsJson,
                    const QString &tagsJson, const QString &freshState)
    {
        return CardRow{.accountId = account,
                       .id = uuids.next(),
                       .deckId = deckId,
                       .cardType = cardType,
                       .fieldsJson = fieldsJson,
                       .tagsJson = tagsJson,
                       .version = 0,
                       .schedJson = freshState,
                       .due = timestamp,
                       .createdAt = timestamp,
                       .updatedAt = timestamp};
    }

    // These overloads let create and edit be written once for both row types: the row's type picks
    // the entity word and the store call.
    static const QString &kindOf(const DeckRow &) { return entity_kinds::deck; }
    static const QString &kindOf(const CardRow &) { return entity_kinds::card; }
    void put(const DeckRow &deck) { store.upsertDeck(deck); }
    void put(const CardRow &card) { store.upsertCard(card); }

    // A new deck or card, stored with the operation that creates it on the server.
    template <typename Row>
    void create(const Row &row)
    {
        // No coalescing here: the id is fresh, so no operation can be queued for it yet.
        put(row);
        store.insertOutbox(_operation(kindOf(row), row.id, entity_kinds::upsert, 0, protocol::encodeContent(row)));
    }

    // An edit of a stored deck or card: the row, and its operation on the stored version.
    template <typename Row>
    void edit(const Row &stored, const Row &updated)
    {
        // The base version and base payload come from the stored row and the payload from the
        // updated one, so a later conflict can be judged against what the edit started from. Both
        // rows must be the same entity.
        OutboxRow operation =
            _operation(kindOf(stored), stored.id, entity_kinds::upsert, stored.version, protocol::encodeContent(updated));
        operation.basePayloadJson = protocol::encodeContent(stored);
        put(updated);
        coalesceOrInsert(operation);
    }

    void apply(const DeletePlan &plan)
    {
        // Call this in the transaction that made the plan, since the ids were read from the outbox
        // there.
        for (const QString &id : plan.remove)
            store.deleteOutbox(account, id);
        if (plan.operation)
            store.insertOutbox(*plan.operation);
    }

    Store &store;
    QString account;
    const QString &deviceId;
    const QDateTime &now;
    const QString &timestamp;
    UuidSource &uuids;
    // Bound to the shared Sequencer, so Writers of separate transactions do not hand out the same
    // number.
    std::function<std::int64_t(std::int64_t, const QDateTime &)> bump;
    // Filled at the first nextSequence call, so a unit that queues no outbox operation, such as a
    // review, does not ask the store for it.
    std::optional<std::int64_t> storedMax;
};

} // namespace

// The sequencer and the key cache are shared rather than owned alone, because work handed to the
// database holds copies of the pointers and may outlast the repository.
Repository::Repository(std::shared_ptr<AppDatabase> database, DeviceIdSource deviceId,
                       std::shared_ptr<const Clock> clock, ProfileSource profile, std::shared_ptr<UuidSource> uuids)
    : database_(std::move(database)), deviceId_(std::move(deviceId)), clock_(std::move(clock)),
      profile_(std::move(profile)), uuids_(std::move(uuids)), sequencer_(std::make_shared<Sequencer>()),
      duplicateKeys_(std::make_shared<DuplicateKeys>())
{
}

Repository::~Repository() = default;

QCoro::Task<Repository::Context> Repository::context()
{
    // Every operation takes its context first and then touches the repository again.
    const auto alive = lifetime_.watch();
    auto loading = deviceId_();
    QString deviceId = co_await loading;
    // The repository may have been destroyed during the wait. clock_ and profile_ are its members,
    // so they must not be touched before this check.
    alive.check();
    // Read after the wait, so a slow device id does not leave the operation with an old time.
    const QDateTime now = clock_->nowUtc();
    co_return Context{std::move(deviceId), now, formatTimestamp(now), profile_()};
}

// Runs `work(Writer&)` in one transaction on the worker.
template <typename Work>
auto Repository::write(QString account, const Context &ctx, Work work)
{
    // The lambda copies the shared pointers, the account and the context and takes nothing from
    // this, so it can run without the repository. The work passed in captures its caller's locals
    // by reference, though, so the caller must stay suspended on the result until the work has
    // run.
    return database_->transaction([uuids = uuids_, sequencer = sequencer_, account, ctx,
                                   work = std::move(work)](Store &store) mutable {
        Writer writer(store, account, ctx.deviceId, ctx.now, ctx.timestamp, *uuids,
                      [sequencer](std::int64_t max, const QDateTime &now) { return sequencer->_bumpSequence(max, now); });
        return work(writer);
    });
}

QCoro::Task<QString> Repository::createDeck(QString account, QString name, QString description, QString language,
                                            QString translationLanguage)
{
    // Checked before any waiting, so bad values fail without a transaction being opened. A new
    // deck takes no color from the caller, so an empty one is passed.
    const DeckValues fields = validateDeckValues(name, description, QString(), language, translationLanguage);
    auto loading = context();
    const Context ctx = co_await loading;
    auto writing = write(account, ctx, [&](Writer &w) {
        const DeckRow deck = w.newDeck(fields);
        w.create(deck);
        return deck.id;
    });
    co_return co_await writing;
}

QCoro::Task<> Repository::updateDeck(QString account, DeckRow deck, QString name, QString description, QString color,
                                     QString language, QString translationLanguage)
{
    const DeckValues fields = validateDeckValues(name, description, color, language, translationLanguage);
    auto loading = context();
    const Context ctx = co_await loading;
    auto writing = write(account, ctx, [&](Writer &w) {
        // Read again inside the transaction, since a sync may have changed or deleted the deck
        // while the caller held its copy. Only the id of that copy is used; version and creation
        // time come from the stored row.
        const std::optional<DeckRow> stored = w.store.deckById(w.account, deck.id);
        if (!stored)
            throw RecordGone(entity_kinds::deck);
        w.edit(*stored, stored->copyWith({.name = fields.name,
                                          .description = fields.description,
                                          .color = fields.color,
                                          .language = fields.language,
                                          .translationLanguage = fields.translationLanguage,
                                          .updatedAt = w.timestamp}));
    });
    co_await writing;
}

QCoro::Task<> Repository::deleteDeck(QString account, DeckRow deck)
{
    auto loading = context();
    const Context ctx = co_await loading;
    auto writing = write(account, ctx, [&](Writer &w) {
        // If the row is already gone the caller's copy supplies the version, so a deck the server
        // knows still gets its delete queued.
        const std::int64_t version = w.store.deckById(w.account, deck.id).value_or(deck).version;
        std::vector<DeletePlan> plans;
        QStringList cardDeletes;
        // Plans are made while the cards still exist, as their ids and versions come from the
        // rows. The deck's delete depends on those of its cards: with three cards, one of them
        // never sent, it lists two operations.
        for (const CardRow &card : w.store.cardsByDeck(w.account, deck.id)) {
            DeletePlan plan = w._planEntityDelete(entity_kinds::card, card.id, card.version, {});
            if (plan.operation)
                cardDeletes.append(plan.operation->operationId);
            plans.push_back(std::move(plan));
        }
        plans.push_back(w._planEntityDelete(entity_kinds::deck, deck.id, version, cardDeletes));
        // Has to run before deleteCardsByDeck, because the cards are looked up to find their
        // conflicts.
        for (const CardRow &card : w.store.cardsByDeck(w.account, deck.id))
            w.store.deleteConflict(w.account, entity_kinds::card, card.id);
        w.store.deleteConflict(w.account, entity_kinds::deck, deck.id);
        w.store.deleteDeckRow(w.account, deck.id);
        w.store.deleteCardsByDeck(w.account, deck.id);
        // The cards' plans come first and the deck's last, matching the sequence numbers they were
        // given.
        for (const DeletePlan &plan : plans)
            w.apply(plan);
    });
    co_await writing;
}

// Without existing, a card is created in deckId; otherwise the stored card is edited and moved to
// deckId if it was elsewhere. Either way the card's id is returned.
QCoro::Task<QString> Repository::saveCard(QString account, QString deckId, std::optional<CardRow> existing,
                                          CardFields given, QStringList tags, QString cardType)
{
    // The given fields over those stored, trimmed, empty ones left out; checked before any
    // waiting (with the caller's copy) and again in the unit (with the stored card).
    const auto merge = [given, cardType](const CardFields &stored) {
        // Fields not given keep their stored value, and a blank one given removes it: stored front
        // "a" and back "b", with back given as " ", leave only front "a". Validation sees this
        // result, not the raw input.
        CardFields merged = stored;
        for (const auto &[key, value] : given.entries())
            merged.set(key, value);
        CardFields fields;
        for (const auto &[key, value] : merged.entries())
            if (const QString trimmed = value.trimmed(); !trimmed.isEmpty())
                fields.set(key, trimmed);
        validateCardFields(cardType, fields);
        return fields;
    };
    // The result is dropped; the call is made for its validation alone.
    merge(existing ? decodeFields(existing->fieldsJson) : CardFields());
    const QStringList cleanedTags = cleanTags(tags);

    auto loading = context();
    const Context ctx = co_await loading;
    // Used only for a new card; an edit leaves the stored schedule alone.
    const QString freshState = SchedState::freshFor(ctx.profile.algorithm).encode();
    auto writing = write(account, ctx, [&](Writer &w) {
        std::optional<CardRow> stored;
        if (existing) {
            stored = w.store.cardById(w.account, existing->id);
            // A card deleted in the meantime is not created again under a new id: the save fails
            // before anything is written.
            if (!stored)
                throw RecordGone(entity_kinds::card);
        }
        const CardFields fields = merge(stored ? decodeFields(stored->fieldsJson) : CardFields());
        const QString fieldsJson = toQString(fieldsObject(fields).dump());
        const QString tagsJson = toQString(stringArray(cleanedTags).dump());
        if (!stored) {
            const CardRow card = w.newCard(deckId, cardType, fieldsJson, tagsJson, freshState);
            w.create(card);
            return card.id;
        }
        // Working on a copy carries over version, media, schedule and due. stored itself must stay
        // unchanged, because edit takes the base payload from it.
        CardRow card = *stored;
        card.deckId = deckId;
        card.cardType = cardType;
        card.fieldsJson = fieldsJson;
        card.tagsJson = tagsJson;
        card.updatedAt = w.timestamp;
        w.edit(*stored, card);
        return card.id;
    });
    co_return co_await writing;
}

QCoro::Task<> Repository::deleteCard(QString account, CardRow card)
{
    auto loading = context();
    const Context ctx = co_await loading;
    auto writing = write(account, ctx, [&](Writer &w) {
        // As with a deck, the caller's version stands in when the row is gone. The plan is made
        // first and applied last, in the same transaction that removes the conflict and the row.
        const std::int64_t version = w.store.cardById(w.account, card.id).value_or(card).version;
        const DeletePlan plan = w._planEntityDelete(entity_kinds::card, card.id, version, {});
        w.store.deleteConflict(w.account, entity_kinds::card, card.id);
        w.store.deleteCardRow(w.account, card.id);
        w.apply(plan);
    });
    co_await writing;
}

// Keeping the server's side only drops the conflict. Keeping the local side first makes it a new
// edit on the stored row, or creates again what was deleted, under a new id.
QCoro::Task<> Repository::settleConflict(QString account, KeptEdit kept, bool takeLocal)
{
    auto loading = context();
    const Context ctx = co_await loading;
    const QString freshState = SchedState::freshFor(ctx.profile.algorithm).encode();
    auto writing = write(account, ctx, [&](Writer &w) {
        const auto conflict = w.store.conflictById(w.account, kept.entityType, kept.entityId);
        // The conflict may have been settled, or replaced by a newer one, since the caller read
        // it. The creation time tells them apart, and then nothing is changed or dropped.
        if (!conflict || conflict->createdAt != kept.keptAt)
            return;
        if (takeLocal && kept.entityType == entity_kinds::deck && kept.deck) {
            const DeckRow &mine = *kept.deck;
            if (const auto stored = w.store.deckById(w.account, kept.entityId)) {
                // The base is now the stored version, not the one the losing edit was made on.
                w.edit(*stored, stored->copyWith({.name = mine.name,
                                                  .description = mine.description,
                                                  .color = mine.color,
                                                  .language = mine.language,
                                                  .translationLanguage = mine.translationLanguage,
                                                  .updatedAt = w.timestamp}));
            } else {
                // The deck comes back with the cards edited here; the others stay deleted. A
                // card restored first may have brought it back already, under its name.
                DeckRow deck;
                if (const auto named = matchImportDeck(w.store.allDecks(w.account), mine.name)) {
                    deck = named->copyWith({.description = mine.description,
                                            .color = mine.color,
                                            .language = mine.language,
                                            .translationLanguage = mine.translationLanguage,
                                            .updatedAt = w.timestamp});
                    w.edit(*named, deck);
                } else {
                    deck = w.newDeck({mine.name, mine.description, mine.color, mine.language, mine.translationLanguage});
                    w.create(deck);
                }
                // The cards get new ids and a fresh schedule, so learning progress from before the
                // deletion is not carried over. The deck is queued first, which gives its
                // operation the lower sequence number.
                for (const CardRow &card : kept.deckCards)
                    w.create(w.newCard(deck.id, card.cardType, card.fieldsJson, card.tagsJson, freshState));
            }
        } else if (takeLocal && kept.entityType == entity_kinds::card && kept.card) {
            const CardRow &mine = *kept.card;
            const bool deckStored = w.store.deckById(w.account, mine.deckId).has_value();
            if (const auto stored = w.store.cardById(w.account, kept.entityId)) {
                CardRow card = *stored;
                // If the kept card's deck is gone, the card stays in the deck it is stored in now
                // rather than pointing at a missing one.
                if (deckStored)
                    card.deckId = mine.deckId;
                card.cardType = mine.cardType;
                card.fieldsJson = mine.fieldsJson;
                card.tagsJson = mine.tagsJson;
                card.updatedAt = w.timestamp;
                w.edit(*stored, card);
            } else {
                QString deckId = mine.deckId;
                if (!deckStored) {
                    // Without a kept copy of the deck there is nothing to rebuild it from.
                    if (!kept.deck)
                        throw RecordGone(entity_kinds::deck);
                    // Its deck went too: a deck of that name takes it, or the deck comes back.
                    if (const auto named = matchImportDeck(w.store.allDecks(w.account), kept.deck->name)) {
                        // Only the id is used; that deck keeps its own description, color and
                        // languages.
                        deckId = named->id;
                    } else {
                        const DeckRow &old = *kept.deck;
                        const DeckRow deck = w.newDeck(
                            {old.name, old.description, old.color, old.language, old.translationLanguage});
                        // The deck comes back under a new id, so the card must be given that id
                        // and not the one it was kept with.
                        w.create(deck);
                        deckId = deck.id;
                    }
                }
                w.create(w.newCard(deckId, mine.cardType, mine.fieldsJson, mine.tagsJson, freshState));
            }
        }
        // In the same transaction as the edits, so a failure above leaves the conflict there for
        // another try.
        w.store.deleteConflict(w.account, kept.entityType, kept.entityId);
    });
    co_await writing;
}

QCoro::Task<std::optional<Repository::RecordedReview>> Repository::recordReview(QString account, CardRow card,
                                                                                int rating)
{
    auto loading = context();
    const Context ctx = co_await loading;
    auto writing = write(account, ctx, [&](Writer &w) -> std::optional<RecordedReview> {
        // The stored card, not the caller's copy: a sync or an audio job may have changed it.
        const std::optional<CardRow> stored = w.store.cardById(w.account, card.id);
        // A card deleted while it was being studied is no error: nothing is recorded and the
        // caller gets none.
        if (!stored)
            return std::nullopt;
        const SchedState before = SchedState::decode(stored->schedJson);
        // The scheduler is picked from the profile and the card's own state, and its result holds
        // both the new state and the next due time.
        const ScheduleResult result = resolveScheduler(ctx.profile, before)->schedule(before, rating, ctx.now);
        // A review travels as its own operation with the states before and after it, not as an
        // upsert in the outbox. The card's version is sent as the base and is not raised here.
        const ReviewOpRow review{.accountId = w.account,
                                 .operationId = w.uuids.next(),
                                 .deviceId = w.deviceId,
                                 .cardId = stored->id,
                                 .deckId = stored->deckId,
                                 .rating = rating,
                                 .reviewedAt = w.timestamp,
                                 .baseCardVersion = stored->version,
                                 .status = op_status::pending,
                                 .beforeJson = before.encode(),
                                 .afterJson = result.state.encode(),
                                 .attempts = 0};
        // copyWith returns a copy, so stored still has the former due time that is handed back
        // below.
        w.store.upsertCard(stored->copyWith(
            {.schedJson = result.state.encode(), .due = formatTimestamp(result.due), .updatedAt = w.timestamp}));
        w.store.insertReviewOp(review);
        // The log takes the interval from before the answer but the algorithm from the state after
        // it.
        w.store.logOwnReview(w.account, {.operationId = review.operationId,
                                         .cardId = review.cardId,
                                         .deckId = review.deckId,
                                         .rating = rating,
                                         .reviewedAt = review.reviewedAt,
                                         .previousInterval = before.interval,
                                         .algorithm = result.state.algorithm});
        return RecordedReview{review.operationId, stored->due};
    });
    co_return co_await writing;
}

QCoro::Task<std::vector<CardRow>> Repository::due(QString account, std::optional<QString> deckId)
{
    // The time is taken here and copied into the lambda, so the worker does not touch clock_.
    const QString now = formatTimestamp(clock_->nowUtc());
    auto reading = database_->run([=](Store &store) { return store.dueCards(account, now, deckId); });
    co_return co_await reading;
}

QCoro::Task<std::int64_t> Repository::dueCount(QString account, std::optional<QString> deckId)
{
    const QString now = formatTimestamp(clock_->nowUtc());
    auto reading = database_->run([=](Store &store) { return store.dueCardCount(account, now, deckId); });
    // A result equal to dueCountCap means that many cards or more.
    co_return std::min(co_await reading, dueCountCap);
}

QCoro::Task<StudyReport> Repository::studyStatistics(QString account, std::optional<QString> deckId,
                                                     QTimeZone zone, ReviewHistory history)
{
    const StudyQuery query{account, deckId, clock_->nowUtc(), zone};
    auto reading = database_->run([query, history = std::move(history)](Store &store) mutable {
        // The statistics must be worked out before history is moved into the report, since they
        // read from it. The history goes to the worker and back by move, so the caller can pass it
        // in again next time.
        StudyStatistics statistics = readStudyStatistics(store, query, history);
        return StudyReport{std::move(statistics), std::move(history)};
    });
    co_return co_await reading;
}

QCoro::Task<std::vector<CardRow>> Repository::deckCards(QString account, QString deckId)
{
    auto reading = database_->run([=](Store &store) { return store.cardsByDeck(account, deckId); });
    co_return co_await reading;
}

QCoro::Task<std::vector<CardRow>> Repository::search(QString account, QString query, QStringList tags)
{
    const QString trimmed = query.trimmed();
    QStringList cleaned;
    // Blank tags are dropped, but unlike in cleanTags duplicates stay.
    for (const QString &tag : tags)
        if (!tag.trimmed().isEmpty())
            cleaned.append(tag.trimmed());
    // A blank search finds no cards, rather than all of them, without asking the store.
    if (trimmed.isEmpty() && cleaned.isEmpty())
        co_return std::vector<CardRow>{};
    auto reading = database_->run([=](Store &store) { return store.searchCards(account, trimmed, cleaned); });
    co_return co_await reading;
}

QCoro::Task<std::vector<TagCount>> Repository::tags(QString account)
{
    auto reading = database_->run([=](Store &store) { return store.tagCounts(account); });
    co_return co_await reading;
}

QCoro::Task<std::int64_t> Repository::failedOperationCount(QString account)
{
    auto reading = database_->run([=](Store &store) { return store.rejectedOutboxCount(account); });
    co_return co_await reading;
}

QCoro::Task<ImportPlan> Repository::planImport(QString account, ImportBundle bundle)
{
    // A trial run that writes nothing. With no deck of that name the key set is empty, so no card
    // counts as a duplicate of a stored one. The cache is used only on the worker.
    auto reading = database_->run([account, bundle = std::move(bundle), cache = duplicateKeys_](Store &store) {
        const auto target = matchImportDeck(store.allDecks(account), bundle.deck.name);
        return buildImportPlan(target, target ? cache->of(store, account, target->id) : QSet<QString>{}, bundle);
    });
    co_return co_await reading;
}

QCoro::Task<ImportOutcome> Repository::applyImport(QString account, ImportBundle bundle, ImportProgress progress)
{
    auto loading = context();
    const Context ctx = co_await loading;
    const QString freshState = SchedState::freshFor(ctx.profile.algorithm).encode();
    const std::shared_ptr<DuplicateKeys> knownKeys = duplicateKeys_;
    auto writing = write(account, ctx, [&](Writer &w) {
        std::vector<OutboxRow> operations;
        // The match and the plan are made again here instead of being taken from planImport,
        // because decks and cards may have changed since then.
        std::optional<DeckRow> deck = matchImportDeck(w.store.allDecks(w.account), bundle.deck.name);
        const bool created = !deck;
        if (created) {
            // The bundle's description, color and languages are used only for a new deck; a
            // matched one is left as it is.
            const ImportDeckSpec &spec = bundle.deck;
            const DeckValues fields =
                validateDeckValues(spec.name, spec.description, spec.color, spec.language, spec.translationLanguage);
            deck = w.newDeck(fields);
            // Stored directly rather than through create, because its operation waits in the list
            // to be inserted ahead of the cards'.
            w.store.upsertDeck(*deck);
            operations.push_back(w._operation(entity_kinds::deck, deck->id, entity_kinds::upsert, 0, protocol::encodeContent(*deck)));
        }
        const ImportPlan plan = buildImportPlan(
            deck, created ? QSet<QString>{} : knownKeys->of(w.store, w.account, deck->id), bundle);
        std::vector<CardRow> cards;
        cards.reserve(size_t(plan.toCreate.size()));
        operations.reserve(size_t(plan.toCreate.size()) + 1);
        for (const ImportCardSpec &spec : plan.toCreate) {
            CardRow card = w.newCard(deck->id, spec.cardType, toQString(fieldsObject(spec.fields).dump()),
                                     toQString(stringArray(spec.tags).dump()), freshState);
            // Built in card order, so the operation at deckOperations + i belongs to card i and
            // the sequence numbers follow the same order.
            operations.push_back(w._operation(entity_kinds::card, card.id, entity_kinds::upsert, 0,
                                              protocol::encodeCardContent(deck->id, spec.cardType, card.fieldsJson, card.tagsJson)));
            cards.push_back(std::move(card));
        }
        // The deck's operation first, then each thousand cards with theirs, told as they go.
        const std::size_t deckOperations = operations.size() - cards.size();
        for (std::size_t i = 0; i < deckOperations; ++i)
            w.store.insertOutbox(operations[i]);
        constexpr std::size_t chunk = 1'000;
        for (std::size_t first = 0; first < cards.size(); first += chunk) {
            // For 2,500 cards the ends are 1,000, 2,000 and 2,500. With no cards the loop does not
            // run and progress is not called.
            const std::size_t end = std::min(cards.size(), first + chunk);
            w.store.upsertCards(std::vector<CardRow>(cards.begin() + std::ptrdiff_t(first), cards.begin() + std::ptrdiff_t(end)));
            for (std::size_t i = first; i < end; ++i)
                w.store.insertOutbox(operations[deckOperations + i]);
            // Called on the worker with the transaction still open, so the cards told of are not
            // yet final.
            if (progress)
                progress(int(end), int(cards.size()));
        }
        return ImportOutcome{deck->id, created, int(cards.size()), plan.duplicateCount, plan.issueCount};
    });
    co_return co_await writing;
}

QCoro::Task<> Repository::retryFailedOperations(QString account)
{
    // One transaction: should any step fail, every failed operation stays as it was.
    auto requeue = database_->transaction([uuids = uuids_, account](Store &store) {
        for (const OutboxRow &old : store.rejectedOutbox(account)) {
            // Sequence number, payload and base version are carried over from the rejected
            // operation.
            OutboxRow fresh = old;
            fresh.operationId = uuids->next();
            fresh.status = op_status::pending;
            // Together with the pending status this makes a retried upsert count as never
            // attempted, so a later edit can coalesce into it.
            fresh.attempts = 0;
            fresh.lastError = std::nullopt;
            store.deleteOutbox(old.accountId, old.operationId);
            store.insertOutbox(fresh);
            store.replaceDependencyReferences(old.accountId, old.operationId, fresh.operationId);
        }
    });
    co_await requeue;
}

std::shared_ptr<const Scheduler> Repository::schedulerFor(const SchedState &state) const
{
    // The profile is asked for at each call, so a changed one takes effect at once.
    return resolveScheduler(profile_(), state);
}

std::array<double, 4> Repository::previewIntervals(const CardRow &card) const
{
    // The namespace is needed because this member hides the free function of the same name. It
    // works on the caller's card without the store, whereas recordReview uses the stored card, so
    // the two can differ if the card has changed since.
    return mnemara::previewIntervals(profile_(), SchedState::decode(card.schedJson), clock_->nowUtc());
}

} // namespace mnemara
