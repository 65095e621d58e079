#pragma once

#include <QAbstractListModel>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace mnemara {

// One entry of a statistics chart or figure list.
struct StatisticsRow {
    // The entry read out in full ("Thursday, 17 December 2026: 3 reviews"): its tooltip and
    // accessible name.
    QString label;
    // A short caption (a figure's name, a bar's day of the month) and the value shown.
    QString caption;
    QString value;
    qint64 count = 0;
    // The count against the largest of the chart, 0 … 1.
    double share = 0.0;
    // A heatmap cell's step on the colour ramp, 0 … 4; -1 for a cell outside the year.
    int level = 0;

    bool operator==(const StatisticsRow &) const = default;
};

// The rows of one chart. A new list of the same length is announced row by row (only the
// rows that changed), so a refresh after a rating repaints one cell, not the chart.
class StatisticsRows : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("provided by StudyStatisticsModel")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    // Grows with every change of a row: what reads rows by index (labelAt) binds to it.
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)

public:
    enum Role { LabelRole = Qt::UserRole + 1, CaptionRole, ValueRole, CountRole, ShareRole, LevelRole };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(rows_.size()); }
    int revision() const { return revision_; }
    // For keys that walk a chart: a row's label and level (empty and -1 outside the rows).
    Q_INVOKABLE QString labelAt(int row) const;
    Q_INVOKABLE int levelAt(int row) const;
    const std::vector<StatisticsRow> &rows() const { return rows_; }
    void setRows(std::vector<StatisticsRow> rows);

Q_SIGNALS:
    void countChanged();
    void revisionChanged();

private:
    std::vector<StatisticsRow> rows_;
    int revision_ = 0;
};

} // namespace mnemara
