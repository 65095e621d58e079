#pragma once

#include "domain/study_statistics.h"
#include "ui/statistics/statistics_rows.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace mnemara {

class LocalizationState;
class ProductState;

// What the statistics block shows: the account's figures, or one deck's. They are read
// after the screen is up (never in its way), again after every rating and sync (going on
// from the days already summed), and written anew when the language changes.
class StudyStatisticsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(mnemara::ProductState *product READ product WRITE setProduct NOTIFY servicesChanged)
    Q_PROPERTY(mnemara::LocalizationState *l10n READ l10n WRITE setL10n NOTIFY servicesChanged)
    // Empty: the whole account.
    Q_PROPERTY(QString deckId READ deckId WRITE setDeckId NOTIFY deckIdChanged)
    // Figures are read only while active (shown); becoming active reads them again.
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    // False until the first figures arrive; `failed` when reading them failed.
    Q_PROPERTY(bool ready READ ready NOTIFY figuresChanged)
    Q_PROPERTY(bool failed READ failed NOTIFY figuresChanged)
    // 53 weeks of 7 days, week by week (a column each), the first day of each week first as
    // the language counts weeks; cells outside the last 365 days have level -1.
    Q_PROPERTY(mnemara::StatisticsRows *heatmap READ heatmap CONSTANT)
    Q_PROPERTY(int todayCell READ todayCell NOTIFY figuresChanged)
    Q_PROPERTY(mnemara::StatisticsRows *forecast READ forecast CONSTANT)
    // Reviews today, the current and the longest streak.
    Q_PROPERTY(mnemara::StatisticsRows *figures READ figures CONSTANT)
    // The last 30 days, the last year, the target.
    Q_PROPERTY(mnemara::StatisticsRows *retention READ retention CONSTANT)
    // New, learning, review, relearning.
    Q_PROPERTY(mnemara::StatisticsRows *stages READ stages CONSTANT)
    // Each chart in one sentence, its accessible name.
    Q_PROPERTY(QString heatmapSummary READ heatmapSummary NOTIFY figuresChanged)
    Q_PROPERTY(QString forecastSummary READ forecastSummary NOTIFY figuresChanged)
    Q_PROPERTY(QString retentionSummary READ retentionSummary NOTIFY figuresChanged)
    Q_PROPERTY(QString stagesSummary READ stagesSummary NOTIFY figuresChanged)

public:
    explicit StudyStatisticsModel(QObject *parent = nullptr);
    ~StudyStatisticsModel() override;

    static constexpr int heatmapWeeks = 53;

    ProductState *product() const { return product_; }
    void setProduct(ProductState *product);
    LocalizationState *l10n() const { return l10n_; }
    void setL10n(LocalizationState *l10n);
    const QString &deckId() const { return deckId_; }
    void setDeckId(const QString &deckId);

    bool active() const { return active_; }
    void setActive(bool active);
    bool ready() const { return figures_.has_value(); }
    bool failed() const { return failed_; }
    StatisticsRows *heatmap() { return &heatmap_; }
    int todayCell() const { return todayCell_; }
    StatisticsRows *forecast() { return &forecast_; }
    StatisticsRows *figures() { return &figureRows_; }
    StatisticsRows *retention() { return &retention_; }
    StatisticsRows *stages() { return &stages_; }
    const QString &heatmapSummary() const { return heatmapSummary_; }
    const QString &forecastSummary() const { return forecastSummary_; }
    const QString &retentionSummary() const { return retentionSummary_; }
    const QString &stagesSummary() const { return stagesSummary_; }

    // Reads the figures again, going on from what was summed.
    Q_INVOKABLE void refresh();

Q_SIGNALS:
    void servicesChanged();
    void deckIdChanged();
    void activeChanged();
    void figuresChanged();

private:
    // A new account or deck: what was summed belongs to another.
    void _restart();
    void _loaded(int generation, std::optional<StudyReport> report);
    void _present();

    QPointer<ProductState> product_;
    QPointer<LocalizationState> l10n_;
    QString deckId_;
    ReviewHistory history_;
    std::optional<StudyStatistics> figures_;
    bool active_ = true;
    bool failed_ = false;
    bool loading_ = false;
    bool again_ = false;
    int generation_ = 0;
    int todayCell_ = 0;
    QTimer midnight_;
    StatisticsRows heatmap_;
    StatisticsRows forecast_;
    StatisticsRows figureRows_;
    StatisticsRows retention_;
    StatisticsRows stages_;
    QString heatmapSummary_;
    QString forecastSummary_;
    QString retentionSummary_;
    QString stagesSummary_;
};

} // namespace mnemara
