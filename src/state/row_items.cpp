/*
 * Turns the JSON text that a card row stores for its fields and tags into Qt containers, decoding
 * it anew on each call; nothing is cached.
 */
#include "state/row_items.h"

#include "db/search_index.h"
#include "domain/models.h"

namespace mnemara {

QVariantMap cardFieldsMap(const CardRow &card)
{
    QVariantMap map;
    for (const auto &[key, value] : decodeFields(card.fieldsJson).entries())
        map.insert(key, value);
    return map;
}

QStringList cardTagList(const CardRow &card)
{
    return decodeTags(card.tagsJson);
}

QVariantMap CardItem::fields() const
{
    return cardFieldsMap(row_);
}

QStringList CardItem::tags() const
{
    return cardTagList(row_);
}

} // namespace mnemara
