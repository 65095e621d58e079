/*
 * Lists languages with their deck counts and marks those in a separately held selection.
 * setEntries() updates the rows first and the selection second, and announces each kind of change
 * by itself.
 */
#include "state/language_count_model.h"

#include <utility>

namespace mnemara {

QString toString(const DeckLanguageCount &entry)
{
    return QStringLiteral("DeckLanguageCount(%1, %2)").arg(entry.language).arg(entry.count);
}

LanguageCountModel::LanguageCountModel(QObject *parent) : KeyedListModel(parent) {}

int LanguageCountModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(entries_.size());
}

QVariant LanguageCountModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(entries_.size()))
        return {};
    const DeckLanguageCount &entry = entries_[std::size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case LanguageRole: return entry.language;
    case CountRole: return qint64(entry.count);
    case SelectedRole: return selected_.contains(entry.language);
    default: return {};
    }
}

QHash<int, QByteArray> LanguageCountModel::roleNames() const
{
    return {{LanguageRole, "language"}, {CountRole, "deckCount"}, {SelectedRole, "selected"}};
}

void LanguageCountModel::setEntries(std::vector<DeckLanguageCount> entries, const QSet<QString> &selected)
{
    // Rows are matched by language, so each may appear only once; DeckLibrary ensures this by
    // counting in a map.
    applyRows(entries_, std::move(entries), [](const DeckLanguageCount &e) { return e.language; },
              [](const DeckLanguageCount &a, const DeckLanguageCount &b) { return a == b; });
    // The old selection is kept to find the rows whose mark flips. From {es} to {es, fr} only the
    // "fr" row is announced, and with SelectedRole alone. Rows inserted above are compared too,
    // since views could have read them with the old selection.
    const QSet<QString> before = std::exchange(selected_, selected);
    for (int i = 0; i < int(entries_.size()); ++i) {
        const QString &language = entries_[std::size_t(i)].language;
        if (before.contains(language) != selected_.contains(language))
            Q_EMIT dataChanged(index(i), index(i), {SelectedRole});
    }
}

} // namespace mnemara
