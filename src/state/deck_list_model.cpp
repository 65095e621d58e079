/*
 * Presents deck rows to views and joins each with a card count held separately by deck id.
 * setDecks() and setCounts() can come in either order, as the count is looked up when a row is
 * read.
 */
#include "state/deck_list_model.h"

#include "state/row_items.h"

#include <utility>

namespace mnemara {

DeckListModel::DeckListModel(QObject *parent) : KeyedListModel(parent) {}

int DeckListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is itself a row and has no children.
    return parent.isValid() ? 0 : int(decks_.size());
}

QVariant DeckListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(decks_.size()))
        return {};
    const DeckRow &deck = decks_[std::size_t(index.row())];
    switch (role) {
    case IdRole: return deck.id;
    case Qt::DisplayRole:
    case NameRole: return deck.name;
    case DescriptionRole: return deck.description;
    case LanguageRole: return deck.language;
    case TranslationLanguageRole: return deck.translationLanguage;
    case ColorRole: return deck.color;
    case CardCountRole: return qint64(countOf(deck.id));
    case DeckRole: return QVariant::fromValue(DeckItem(deck));
    default: return {};
    }
}

QHash<int, QByteArray> DeckListModel::roleNames() const
{
    return {{IdRole, "deckId"}, {NameRole, "name"}, {DescriptionRole, "description"}, {LanguageRole, "language"},
            {TranslationLanguageRole, "translationLanguage"}, {ColorRole, "color"}, {CardCountRole, "cardCount"},
            {DeckRole, "deck"}};
}

void DeckListModel::setDecks(std::vector<DeckRow> decks)
{
    // Rows are matched by id, so a renamed deck is announced as changed, not removed and inserted.
    // The counts stay, and a new deck reads its count from them at once.
    applyRows(decks_, std::move(decks), [](const DeckRow &d) { return d.id; },
              [](const DeckRow &a, const DeckRow &b) { return a == b; });
}

std::int64_t DeckListModel::countOf(const QString &deckId) const
{
    return counts_ ? counts_->value(deckId, 0) : -1;
}

void DeckListModel::setCounts(const std::optional<QHash<QString, std::int64_t>> &counts)
{
    // The old numbers are taken before the swap so that only rows whose number changes are
    // announced. Going from none to {a: 3} moves deck a from -1 to 3 and the other decks from -1
    // to 0.
    std::vector<std::int64_t> before;
    before.reserve(decks_.size());
    for (const DeckRow &deck : decks_)
        before.push_back(countOf(deck.id));
    counts_ = counts;
    for (int i = 0; i < int(decks_.size()); ++i)
        if (before[std::size_t(i)] != countOf(decks_[std::size_t(i)].id))
            Q_EMIT dataChanged(index(i), index(i), {CardCountRole});
}

} // namespace mnemara
