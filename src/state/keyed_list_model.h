#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QSet>
#include <QtQml/qqmlregistration.h>

#include <algorithm>
#include <type_traits>
#include <vector>

namespace mnemara {

// A list model whose rows carry a key (an id). A new list is applied row by row: rows
// that left are removed, new ones inserted, rows that moved are moved and changed ones
// announced, so that a view keeps its scroll position, its current item and its delegates.
class KeyedListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    explicit KeyedListModel(QObject *parent = nullptr) : QAbstractListModel(parent)
    {
        connect(this, &QAbstractItemModel::rowsInserted, this, &KeyedListModel::countChanged);
        connect(this, &QAbstractItemModel::rowsRemoved, this, &KeyedListModel::countChanged);
    }

    int count() const { return rowCount(); }

Q_SIGNALS:
    void countChanged();

protected:
    // `key(row)` gives a row's key; `same(a, b)` whether a row with the same key shows alike.
    template <typename Row, typename Key, typename Same>
    void applyRows(std::vector<Row> &rows, std::vector<Row> next, Key key, Same same)
    {
        QHash<std::decay_t<decltype(key(next.front()))>, int> wanted;
        wanted.reserve(qsizetype(next.size()));
        for (int i = 0; i < int(next.size()); ++i)
            wanted.insert(key(next[std::size_t(i)]), i);
        // Rows that left, from the end so that indexes stay valid; runs in one step each.
        for (int i = int(rows.size()) - 1; i >= 0;) {
            if (wanted.contains(key(rows[std::size_t(i)]))) {
                --i;
                continue;
            }
            int first = i;
            while (first > 0 && !wanted.contains(key(rows[std::size_t(first - 1)])))
                --first;
            beginRemoveRows({}, first, i);
            rows.erase(rows.begin() + first, rows.begin() + i + 1);
            endRemoveRows();
            i = first - 1;
        }
        // Now every remaining row is wanted; walk the new order.
        QSet<std::decay_t<decltype(key(next.front()))>> present;
        present.reserve(qsizetype(rows.size()));
        for (const Row &row : rows)
            present.insert(key(row));
        for (int i = 0; i < int(next.size()); ++i) {
            Row &target = next[std::size_t(i)];
            const auto targetKey = key(target);
            if (i < int(rows.size()) && key(rows[std::size_t(i)]) == targetKey) {
                if (!same(rows[std::size_t(i)], target)) {
                    rows[std::size_t(i)] = std::move(target);
                    Q_EMIT dataChanged(index(i), index(i));
                }
                continue;
            }
            if (!present.contains(targetKey)) {
                // New rows next to each other arrive in one step (a first list: all at once).
                int end = i + 1;
                while (end < int(next.size()) && !present.contains(key(next[std::size_t(end)])))
                    ++end;
                beginInsertRows({}, i, end - 1);
                rows.insert(rows.begin() + i, std::make_move_iterator(next.begin() + i),
                            std::make_move_iterator(next.begin() + end));
                endInsertRows();
                i = end - 1;
                continue;
            }
            const auto found = std::find_if(rows.begin() + i, rows.end(),
                                            [&](const Row &row) { return key(row) == targetKey; });
            const int from = int(found - rows.begin());
            beginMoveRows({}, from, from, {}, i);
            Row moved = std::move(*found);
            rows.erase(found);
            rows.insert(rows.begin() + i, std::move(moved));
            endMoveRows();
            if (!same(rows[std::size_t(i)], target)) {
                rows[std::size_t(i)] = std::move(target);
                Q_EMIT dataChanged(index(i), index(i));
            }
        }
    }
};

} // namespace mnemara
