/*
 * Keeps one chart's rows as a flat list model and decides how a replacement list is announced. A
 * list of another length resets the model, while one of equal length is compared entry by entry
 * and signalled where it differs. Views read through roles, and callers that read by row number
 * rely on the revision counter to learn that a text may have changed.
 */
#include "ui/statistics/statistics_rows.h"

namespace mnemara {

int StatisticsRows::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant StatisticsRows::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(rows_.size()))
        return {};
    const StatisticsRow &row = rows_[std::size_t(index.row())];
    switch (role) {
    case LabelRole: return row.label;
    case CaptionRole: return row.caption;
    case ValueRole: return row.value;
    case CountRole: return row.count;
    case ShareRole: return row.share;
    case LevelRole: return row.level;
    default: return {};
    }
}

QHash<int, QByteArray> StatisticsRows::roleNames() const
{
    return {{LabelRole, "label"}, {CaptionRole, "caption"}, {ValueRole, "value"},
            {CountRole, "count"}, {ShareRole, "share"},     {LevelRole, "level"}};
}

QString StatisticsRows::labelAt(int row) const
{
    return row >= 0 && row < count() ? rows_[std::size_t(row)].label : QString();
}

int StatisticsRows::levelAt(int row) const
{
    return row >= 0 && row < count() ? rows_[std::size_t(row)].level : -1;
}

void StatisticsRows::setRows(std::vector<StatisticsRow> rows)
{
    // Rows are matched by position, which needs equal lengths. With 3 rows replaced by 4, the
    // reset path runs even if the first 3 are equal.
    if (rows.size() != rows_.size()) {
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
        Q_EMIT countChanged();
        ++revision_;
        Q_EMIT revisionChanged();
        return;
    }
    bool changedAny = false;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i] == rows_[i])
            continue;
        rows_[i] = std::move(rows[i]);
        const QModelIndex changed = index(int(i));
        Q_EMIT dataChanged(changed, changed);
        changedAny = true;
    }
    // However many rows changed, the revision rises once.
    if (changedAny) {
        ++revision_;
        Q_EMIT revisionChanged();
    }
}

} // namespace mnemara
