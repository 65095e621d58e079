/*
 * Serves card rows to views, answering each role from a stored column or from a value worked out
 * on request. setCards passes new rows to the base's applyRows with the id as identity and full
 * equality as the test for change; the other methods read the resulting vector.
 */
#include "state/card_list_model.h"

#include "domain/models.h"
#include "state/row_items.h"

namespace mnemara {

CardListModel::CardListModel(QObject *parent) : KeyedListModel(parent) {}

int CardListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(cards_.size());
}

QVariant CardListModel::data(const QModelIndex &index, int role) const
{
    // An index may be older than the current rows: with 3 cards, row 3 gives an empty value
    // instead of reading past the end.
    if (!index.isValid() || index.row() >= int(cards_.size()))
        return {};
    const CardRow &card = cards_[std::size_t(index.row())];
    switch (role) {
    case IdRole: return card.id;
    case DeckIdRole: return card.deckId;
    case CardTypeRole: return card.cardType;
    case FieldsRole: return cardFieldsMap(card);
    case TagsRole: return cardTagList(card);
    case TtsMediaIdRole: return card.ttsMediaId.value_or(QString());
    case TitleRole: return cardListTitle(card);
    case SubtitleRole: return cardListSubtitle(card).value_or(QString());
    case CardRole: return QVariant::fromValue(CardItem(card));
    default: return {};
    }
}

QHash<int, QByteArray> CardListModel::roleNames() const
{
    return {{IdRole, "cardId"}, {DeckIdRole, "deckId"}, {CardTypeRole, "cardType"},
            {FieldsRole, "fields"}, {TagsRole, "tags"}, {TtsMediaIdRole, "ttsMediaId"},
            {TitleRole, "title"}, {SubtitleRole, "subtitle"}, {CardRole, "card"}};
}

void CardListModel::setCards(std::vector<CardRow> cards)
{
    applyRows(cards_, std::move(cards), [](const CardRow &c) { return c.id; },
              [](const CardRow &a, const CardRow &b) { return a == b; });
}

// Searches linearly and returns a copy, which stays valid after the next setCards.
std::optional<CardRow> CardListModel::card(const QString &id) const
{
    for (const CardRow &row : cards_)
        if (row.id == id)
            return row;
    return std::nullopt;
}

} // namespace mnemara
