/*
 * Turns stored conflict rows into list entries that set the kept local version against the other
 * side, field by field. follow installs a live query that runs describeConflict on the account's
 * rows; its updates reach _onEntries, which merges them into entries_, the vector the model
 * methods read. describeConflict chooses the other side and leaves the comparison to compareCards
 * or compareDecks. keptEditOf decodes the same local JSON into records instead of display text,
 * and describeConflict uses it for the cards kept with a deck.
 */
#include "state/conflict_list.h"

#include "repository/repository.h"
#include "records/operation_words.h"
#include "db/store.h"
#include "domain/models.h"
#include "protocol/malformed_message.h"
#include "protocol/snapshots.h"

namespace mnemara {

namespace {

// A missing other side gives an empty "theirs" and "deleted" true, which tells it apart from a
// value that is merely empty.
QVariantMap difference(const QString &field, const QString &mine, const std::optional<QString> &theirs)
{
    return {{QStringLiteral("field"), field},
            {QStringLiteral("mine"), mine},
            {QStringLiteral("theirs"), theirs.value_or(QString())},
            {QStringLiteral("deleted"), !theirs.has_value()}};
}

// A member of another JSON type counts as absent.
std::optional<Json> objectMember(const Json &object, const char *name)
{
    const auto it = object.find(name);
    if (it == object.end() || !it->is_object())
        return std::nullopt;
    return *it;
}

// Empty when the deck is no longer in the store.
QString deckName(Store &store, const QString &account, const QString &deckId)
{
    const auto deck = store.deckById(account, deckId);
    return deck ? deck->name : QString();
}

// A card by the text that asks: the first field its type needs, else any filled field.
QString cardTitle(const CardRow &card)
{
    const CardFields fields = decodeFields(card.fieldsJson);
    // A card type that requiredFields rejects with invalid_argument is no obstacle: the search
    // falls through to any filled field.
    try {
        for (const QString &name : CardTypes::requiredFields(card.cardType))
            if (const auto value = fields.get(name); value && !value->isEmpty())
                return *value;
    } catch (const std::invalid_argument &) {
    }
    for (const auto &[name, value] : fields.entries())
        if (!value.isEmpty())
            return value;
    return {};
}

QString joinedTags(const CardRow &card)
{
    return decodeTags(card.tagsJson).join(QStringLiteral(", "));
}

// With another side, lists only the values that differ. Without one, lists each non-empty value of
// mine as deleted, so an empty tag list adds no line.
void compareCards(Store &store, const CardRow &mine, const std::optional<CardRow> &theirs, QVariantList &out)
{
    const auto add = [&](const QString &field, const QString &mineValue, const QString &theirValue) {
        if (!theirs || mineValue != theirValue) {
            if (theirs || !mineValue.isEmpty())
                out.append(difference(field, mineValue, theirs ? std::optional(theirValue) : std::nullopt));
        }
    };
    // Left out when the other side is gone.
    if (theirs)
        add(QStringLiteral("deck"), deckName(store, mine.accountId, mine.deckId),
            deckName(store, theirs->accountId, theirs->deckId));
    add(QStringLiteral("card_type"), mine.cardType, theirs ? theirs->cardType : QString());
    const CardFields mineFields = decodeFields(mine.fieldsJson);
    const CardFields theirFields = theirs ? decodeFields(theirs->fieldsJson) : CardFields();
    // The union of both sides' field names, mine first: front, back against back, hint gives
    // front, back, hint. A field missing on one side is compared as empty text, so missing and
    // empty count as equal.
    QStringList names;
    for (const auto &[name, value] : mineFields.entries())
        names.append(name);
    for (const auto &[name, value] : theirFields.entries())
        if (!names.contains(name))
            names.append(name);
    for (const QString &name : names)
        add(name, mineFields.get(name).value_or(QString()), theirFields.get(name).value_or(QString()));
    add(QStringLiteral("tags"), joinedTags(mine), theirs ? joinedTags(*theirs) : QString());
}

// Follows the same rule as compareCards, walking a table of member pointers; a further text column
// needs only a new line there.
void compareDecks(const DeckRow &mine, const std::optional<DeckRow> &theirs, QVariantList &out)
{
    const std::pair<const char *, QString DeckRow::*> fields[] = {
        {"name", &DeckRow::name},
        {"description", &DeckRow::description},
        {"color", &DeckRow::color},
        {"language", &DeckRow::language},
        {"translation_language", &DeckRow::translationLanguage},
    };
    for (const auto &[field, member] : fields) {
        const QString mineValue = mine.*member;
        const QString theirValue = theirs ? (*theirs).*member : QString();
        if (theirs ? mineValue != theirValue : !mineValue.isEmpty())
            out.append(difference(QString::fromLatin1(field), mineValue,
                                  theirs ? std::optional(theirValue) : std::nullopt));
    }
}

} // namespace

ConflictEntry describeConflict(Store &store, const ConflictRow &row)
{
    // The key joins type and id, as in "card:42", so a card and a deck with equal ids stay
    // distinct. Without a readable local object the entry keeps just this key and the row.
    ConflictEntry entry{row.entityType + u':' + row.entityId, row, {}, {}};
    const auto local = parseJson(row.localJson);
    const auto server = parseJson(row.serverJson);
    if (!local || !local->is_object())
        return entry;
    // The other side is the entity as it is here now (the other device's version and
    // whatever came after it), or the server's version from the conflict when it is gone.
    const bool edited = row.kind == conflict_kinds::edited && server && server->is_object();
    try {
        if (row.entityType == entity_kinds::card) {
            const CardRow mine = protocol::decodeCard(row.accountId, *local);
            // Set before the server's version is decoded, so a malformed one still leaves a title.
            entry.title = cardTitle(mine);
            // Stays empty for a conflict that is not an edit, which makes compareCards treat the
            // other side as deleted.
            std::optional<CardRow> theirs;
            if (edited)
                theirs = store.cardById(row.accountId, row.entityId);
            if (edited && !theirs)
                theirs = protocol::decodeCard(row.accountId, *server);
            compareCards(store, mine, theirs, entry.differences);
        } else if (row.entityType == entity_kinds::deck) {
            const DeckRow mine = protocol::decodeDeck(row.accountId, *local);
            entry.title = mine.name;
            std::optional<DeckRow> theirs;
            if (edited)
                theirs = store.deckById(row.accountId, row.entityId);
            if (edited && !theirs)
                theirs = protocol::decodeDeck(row.accountId, *server);
            compareDecks(mine, theirs, entry.differences);
            // Cards kept along with the deck are listed by title, each marked as deleted.
            for (const CardRow &card : keptEditOf(row).deckCards)
                entry.differences.append(difference(QStringLiteral("card"), cardTitle(card), std::nullopt));
        }
    } catch (const protocol::MalformedMessage &) {
        // A kept version that no longer reads shows its title alone; it can still be let go.
    }
    return entry;
}

// All or nothing: the result holds everything that was decoded or, after a malformed part, just
// the type, id and time. Callers must therefore expect both deck and card to be empty.
KeptEdit keptEditOf(const ConflictRow &row)
{
    KeptEdit kept{row.entityType, row.entityId, row.createdAt, std::nullopt, std::nullopt, {}};
    const auto local = parseJson(row.localJson);
    if (!local || !local->is_object())
        return kept;
    try {
        if (row.entityType == entity_kinds::deck) {
            kept.deck = protocol::decodeDeck(row.accountId, *local);
            const auto cards = local->find("cards");
            // Without a "cards" array the deck is kept alone.
            if (cards != local->end() && cards->is_array())
                for (const Json &card : *cards)
                    kept.deckCards.push_back(protocol::decodeCard(row.accountId, card));
        } else if (row.entityType == entity_kinds::card) {
            kept.card = protocol::decodeCard(row.accountId, *local);
            // The deck stored beside a card is optional; when present, it is returned with the
            // card.
            if (const auto deck = objectMember(*local, "deck"))
                kept.deck = protocol::decodeDeck(row.accountId, *deck);
        }
    } catch (const protocol::MalformedMessage &) {
        // Built anew to drop parts decoded before the failure, such as a deck whose third card is
        // malformed.
        return KeptEdit{row.entityType, row.entityId, row.createdAt, std::nullopt, std::nullopt, {}};
    }
    return kept;
}

ConflictList::ConflictList(std::shared_ptr<AppDatabase> database, QObject *parent)
    : KeyedListModel(parent), database_(std::move(database))
{
}

ConflictList::~ConflictList() = default;

// Clears the previous account's rows first, so they are not shown while the new query has no
// result yet.
void ConflictList::follow(const QString &account)
{
    forget();
    query_ = std::make_shared<LiveQuery<std::vector<ConflictEntry>>>(
        // What a conflict shows of the other side and of deck names lives in those tables.
        *database_, QSet<QString>{QStringLiteral("conflicts"), QStringLiteral("decks"), QStringLiteral("cards")},
        [account](Store &store) {
            std::vector<ConflictEntry> entries;
            for (const ConflictRow &row : store.conflicts(account))
                entries.push_back(describeConflict(store, row));
            return entries;
        });
    connect(query_.get(), &LiveQueryBase::updated, this, &ConflictList::_onEntries);
}

void ConflictList::forget()
{
    // Disconnected before it is released, so the old query cannot signal this list even if
    // something else still holds it.
    if (query_)
        query_->disconnect(this);
    query_.reset();
    applyRows(entries_, {}, [](const ConflictEntry &e) { return e.key; }, std::equal_to<>());
}

void ConflictList::_onEntries()
{
    // Until the query has a value, the current rows stay as they are. Rows are matched by key and
    // compared whole, so a changed difference counts as a change of the same row.
    if (query_ && query_->value())
        applyRows(entries_, *query_->value(), [](const ConflictEntry &e) { return e.key; }, std::equal_to<>());
}

// The pointer leads into entries_ and must not be kept across an update, follow or forget. Null
// when the key is unknown.
const ConflictEntry *ConflictList::entry(const QString &key) const
{
    const auto found = std::find_if(entries_.begin(), entries_.end(), [&](const ConflictEntry &e) { return e.key == key; });
    return found == entries_.end() ? nullptr : &*found;
}

int ConflictList::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(entries_.size());
}

QVariant ConflictList::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(entries_.size()))
        return {};
    const ConflictEntry &entry = entries_[std::size_t(index.row())];
    switch (role) {
    case KeyRole: return entry.key;
    case EntityTypeRole: return entry.row.entityType;
    case KindRole: return entry.row.kind;
    // Views that ask for the standard display text get the title as well.
    case Qt::DisplayRole:
    case TitleRole: return entry.title;
    case DifferencesRole: return entry.differences;
    default: return {};
    }
}

QHash<int, QByteArray> ConflictList::roleNames() const
{
    return {{KeyRole, "key"},
            {EntityTypeRole, "entityType"},
            {KindRole, "kind"},
            {TitleRole, "title"},
            {DifferencesRole, "differences"}};
}

} // namespace mnemara
