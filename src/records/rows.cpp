/*
 * Gives the row records their changed copies, hashes and text forms. copyWith copies the whole row
 * and overwrites the fields whose change is set; hashField and textOf are the per-type steps that
 * qHash and toString in the header call for each field in order.
 */
#include "records/rows.h"

namespace mnemara {

namespace {

template <typename T>
void replace(T &field, const std::optional<T> &change)
{
    // An unset change leaves the field alone; a set one wins even when it holds an empty text or
    // 0.
    if (change)
        field = *change;
}

} // namespace

DeckRow DeckRow::copyWith(const Changes &c) const
{
    DeckRow copy = *this;
    replace(copy.name, c.name);
    replace(copy.description, c.description);
    replace(copy.color, c.color);
    replace(copy.language, c.language);
    replace(copy.translationLanguage, c.translationLanguage);
    replace(copy.version, c.version);
    replace(copy.updatedAt, c.updatedAt);
    return copy;
}

CardRow CardRow::copyWith(const Changes &c) const
{
    CardRow copy = *this;
    replace(copy.deckId, c.deckId);
    replace(copy.cardType, c.cardType);
    replace(copy.fieldsJson, c.fieldsJson);
    replace(copy.tagsJson, c.tagsJson);
    replace(copy.version, c.version);
    replace(copy.schedJson, c.schedJson);
    replace(copy.due, c.due);
    replace(copy.updatedAt, c.updatedAt);
    replace(copy.searchText, c.searchText);
    return copy;
}

SyncStateRow SyncStateRow::copyWith(const Changes &c) const
{
    SyncStateRow copy = *this;
    replace(copy.cursor, c.cursor);
    replace(copy.syncing, c.syncing);
    replace(copy.lastSuccessfulSyncAt, c.lastSuccessfulSyncAt);
    replace(copy.lastError, c.lastError);
    return copy;
}

namespace detail {

namespace {
// The shifted seed makes the order count, so two fields with swapped values usually hash
// differently.
size_t combine(size_t seed, size_t hash) { return seed ^ (hash + 0x9e3779b9 + (seed << 6) + (seed >> 2)); }
} // namespace

size_t hashField(const QString &value, size_t seed) { return combine(seed, ::qHash(value)); }
size_t hashField(std::int64_t value, size_t seed) { return combine(seed, ::qHash(qint64(value))); }
size_t hashField(bool value, size_t seed) { return combine(seed, ::qHash(value)); }
size_t hashField(const std::optional<QString> &value, size_t seed)
{
    // A present value starts from seed + 1, so a text whose own hash is 0 still mixes differently
    // from null.
    return value ? combine(seed + 1, ::qHash(*value)) : combine(seed, 0);
}

QString textOf(const QString &value) { return value; }
QString textOf(std::int64_t value) { return QString::number(value); }
QString textOf(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }
// A stored text "null" prints the same as a missing one.
QString textOf(const std::optional<QString> &value) { return value ? *value : QStringLiteral("null"); }

} // namespace detail

} // namespace mnemara
