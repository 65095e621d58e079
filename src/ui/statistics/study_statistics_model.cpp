/*
 * Turns the review statistics of an account or deck into translated rows and summary sentences for
 * the charts. A change of account, deck, reviews, cards or day leads to refresh(), which starts
 * one detached read at a time; _loaded() takes the answer and _present() rebuilds every chart from
 * it. A generation number ties each read to the account and deck it was started for, so a late
 * answer for another one is dropped. A language change goes straight to _present(), since the held
 * figures stay valid.
 */
#include "ui/statistics/study_statistics_model.h"

#include "domain/fsrs_scheduler.h"
#include "l10n/localization_state.h"
#include "l10n/screen_texts.h"
#include "platform/detached.h"
#include "state/product_state.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace mnemara {

namespace {

// The arguments are taken by value so that they live in the coroutine across the wait. A read that
// throws is delivered as an empty report, so the caller's loading flag is cleared on failure too.
QCoro::Task<> readFigures(QPointer<StudyStatisticsModel> model, QPointer<ProductState> product,
                          std::optional<QString> deckId, ReviewHistory history,
                          std::function<void(std::optional<StudyReport>)> deliver)
{
    std::optional<StudyReport> report;
    try {
        auto reading = product->studyStatistics(std::move(deckId), std::move(history));
        report = co_await reading;
    } catch (...) {
        report.reset();
    }
    // The callback holds a bare pointer to the model, so it may run only while the model still
    // exists.
    if (model)
        deliver(std::move(report));
}

// An empty whole gives 0 instead of a division by zero, so a chart without reviews or cards has
// bars of no length.
double shareOf(std::int64_t part, std::int64_t whole)
{
    return whole > 0 ? double(part) / double(whole) : 0.0;
}

// Steps of the heatmap's colour ramp: none, then quarters of the busiest day.
int heatLevel(std::int64_t count, std::int64_t busiest)
{
    if (count <= 0 || busiest <= 0)
        return 0;
    // Rounding up gives a day with a single review a visible step. With a busiest day of 10, a
    // count of 1 gives 0.4 and step 1, 5 gives step 2, 6 gives 2.4 and step 3, and 10 gives step
    // 4.
    return std::clamp(int(std::ceil(4.0 * double(count) / double(busiest))), 1, 4);
}

QString retentionText(const AppLocalizations &texts, const ReviewTotals &totals)
{
    // With no recall due there is no rate to show, and a text saying so is not mistaken for 0 %.
    return totals.recallDue > 0 ? percentText(texts, shareOf(totals.recalled, totals.recallDue)) : texts.statsNoData();
}

StatisticsRow figureRow(const AppLocalizations &texts, const QString &caption, const QString &value, double share = 0)
{
    return {.label = texts.fill("statsFigure", {{"label", caption}, {"value", value}}),
            .caption = caption,
            .value = value,
            .share = share};
}

} // namespace

StudyStatisticsModel::StudyStatisticsModel(QObject *parent) : QObject(parent)
{
    // A landing left open past midnight starts the new day: today, the streak, the year.
    midnight_.setSingleShot(true);
    connect(&midnight_, &QTimer::timeout, this, &StudyStatisticsModel::refresh);
}

StudyStatisticsModel::~StudyStatisticsModel() = default;

void StudyStatisticsModel::setProduct(ProductState *product)
{
    if (product == product_)
        return;
    // Without this the former product's signals would go on triggering reads of the new one.
    if (product_)
        disconnect(product_, nullptr, this, nullptr);
    product_ = product;
    if (product_) {
        connect(product_, &ProductState::accountIdChanged, this, &StudyStatisticsModel::_restart);
        connect(product_, &ProductState::reviewsChanged, this, &StudyStatisticsModel::refresh);
        // New, imported, deleted or pulled cards change the forecast and the states.
        connect(product_, &ProductState::cardsChanged, this, &StudyStatisticsModel::refresh);
    }
    Q_EMIT servicesChanged();
    _restart();
}

void StudyStatisticsModel::setL10n(LocalizationState *l10n)
{
    if (!followLanguage(l10n_, l10n, this, [this] { _present(); }))
        return;
    Q_EMIT servicesChanged();
    _present();
}

void StudyStatisticsModel::setDeckId(const QString &deckId)
{
    if (deckId == deckId_)
        return;
    deckId_ = deckId;
    Q_EMIT deckIdChanged();
    _restart();
}

void StudyStatisticsModel::setActive(bool active)
{
    if (active == active_)
        return;
    active_ = active;
    Q_EMIT activeChanged();
    // The day may have changed, and reviews arrived, while the figures were away.
    refresh();
}

void StudyStatisticsModel::_restart()
{
    // An answer still on its way now carries an older number and is dropped by _loaded(). The
    // loading flag is left alone, so the refresh() below then merely asks for another read after
    // that answer.
    ++generation_;
    history_ = {};
    figures_.reset();
    failed_ = false;
    // With the figures gone this empties the charts at once, so the former account's numbers don't
    // stay up during the read.
    _present();
    refresh();
}

void StudyStatisticsModel::refresh()
{
    if (!active_ || !product_ || !product_->accountId())
        return;
    // One read at a time: each goes on from the history the one before left.
    if (loading_) {
        // Several requests during one read collapse into a single further read.
        again_ = true;
        return;
    }
    loading_ = true;
    const int generation = generation_;
    const std::optional<QString> deck = deckId_.isEmpty() ? std::nullopt : std::optional(deckId_);
    // The history is copied, not moved, so a failed read leaves the summed days in place for the
    // next attempt.
    runDetached(readFigures(this, product_, deck, history_, [this, generation](std::optional<StudyReport> report) {
        _loaded(generation, std::move(report));
    }));
}

void StudyStatisticsModel::_loaded(int generation, std::optional<StudyReport> report)
{
    // This has to come before the refresh() at the end, which would otherwise see a read in
    // progress and start nothing.
    loading_ = false;
    if (generation == generation_) {
        if (report) {
            history_ = std::move(report->history);
            figures_ = std::move(report->statistics);
            failed_ = false;
            const QDateTime now = QDateTime::currentDateTime();
            // Wakes one second after midnight: at 23:59:30 the wait is 30,000 + 1,000 ms. The
            // upper bound of 24 hours can end the wait early on a day lengthened by a clock
            // change; the read that follows sets the timer again.
            midnight_.start(int(std::clamp<qint64>(now.msecsTo(now.date().addDays(1).startOfDay()) + 1000, 1000,
                                                   qint64(24) * 3600 * 1000)));
        } else {
            // A failed refresh keeps the earlier figures on screen, and failure is reported when
            // there is nothing to show.
            failed_ = !figures_.has_value();
        }
        _present();
    } else {
        again_ = true;  // read for an account or deck no longer shown
    }
    // The flag is cleared before the new read starts; left set, it would make each answer start
    // another read.
    if (std::exchange(again_, false))
        refresh();
}

void StudyStatisticsModel::_present()
{
    if (!figures_ || !l10n_) {
        heatmap_.setRows({});
        forecast_.setRows({});
        figureRows_.setRows({});
        retention_.setRows({});
        stages_.setRows({});
        heatmapSummary_ = forecastSummary_ = retentionSummary_ = stagesSummary_ = QString();
        Q_EMIT figuresChanged();
        return;
    }
    const AppLocalizations &texts = l10n_->catalogue();
    const StudyStatistics &figures = *figures_;
    const QDate today = figures.today;
    const auto dayEntry = [&](QDate day, const QString &count) {
        return texts.fill("statsDayEntry", {{"date", dateText(texts, day)}, {"count", count}});
    };

    // The heatmap: whole weeks, starting on the language's first day of the week.
    const QDate firstDay = today.addDays(1 - StudyStatistics::heatmapDays);
    const int weekStart = int(languageLocale(texts).firstDayOfWeek());
    // Steps back to the start of the week, with days numbered 1 for Monday to 7 for Sunday. If the
    // first day is a Wednesday and weeks start on Sunday, (3 - 7 + 7) % 7 = 3 days back. Adding 7
    // keeps the remainder from going negative.
    const QDate gridStart = firstDay.addDays(-((firstDay.dayOfWeek() - weekStart + 7) % 7));
    const std::int64_t busiest = figures.lastYear.empty()
                                     ? 0
                                     : *std::max_element(figures.lastYear.begin(), figures.lastYear.end());
    // 53 weeks make 371 cells, which holds 365 days plus the at most 6 days before them in the
    // first week.
    std::vector<StatisticsRow> cells(std::size_t(heatmapWeeks) * 7);
    std::int64_t activeDays = 0;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const QDate day = gridStart.addDays(qint64(i));
        const qint64 offset = firstDay.daysTo(day);
        // These cells keep an empty label and a count of 0. The check also has to precede the
        // lookup below, which a negative offset or a future day would take out of range.
        if (offset < 0 || day > today) {
            cells[i].level = -1;
            continue;
        }
        const std::int64_t count = figures.lastYear[std::size_t(offset)];
        activeDays += count > 0 ? 1 : 0;
        cells[i] = {.label = dayEntry(day, countedText(texts, QStringLiteral("statsReviews"), count)),
                    .value = numberText(texts, count),
                    .count = count,
                    .share = shareOf(count, busiest),
                    .level = heatLevel(count, busiest)};
        if (day == today)
            todayCell_ = int(i);
    }
    // The cell count is fixed, so once filled the heatmap is updated cell by cell and not reset.
    heatmap_.setRows(std::move(cells));
    heatmapSummary_ = texts.fill("statsHeatmapSummary",
                                 {{"reviews", numberText(texts, figures.year.reviews)},
                                  {"days", countedText(texts, QStringLiteral("statsDays"), activeDays)}});

    // The forecast.
    const std::int64_t peak =
        figures.forecast.empty() ? 0 : *std::max_element(figures.forecast.begin(), figures.forecast.end());
    std::vector<StatisticsRow> bars;
    for (std::size_t i = 0; i < figures.forecast.size(); ++i) {
        // The forecast's first entry is today, which the summary below also relies on.
        const QDate day = today.addDays(qint64(i));
        const std::int64_t count = figures.forecast[i];
        bars.push_back({.label = dayEntry(day, countedText(texts, QStringLiteral("cardsCount"), count)),
                        .caption = QString::number(day.day()),
                        .value = numberText(texts, count),
                        .count = count,
                        .share = shareOf(count, peak)});
    }
    forecast_.setRows(std::move(bars));
    const std::int64_t due = std::accumulate(figures.forecast.begin(), figures.forecast.end(), std::int64_t{0});
    forecastSummary_ = texts.fill(
        "statsForecastSummary",
        {{"cards", countedText(texts, QStringLiteral("cardsCount"), due)},
         {"today", numberText(texts, figures.forecast.empty() ? 0 : figures.forecast.front())}});

    // Figures, retention and card states.
    figureRows_.setRows({
        figureRow(texts, texts.statsReviewsToday(), numberText(texts, figures.reviewsToday())),
        figureRow(texts, texts.statsStreakCurrent(),
                  countedText(texts, QStringLiteral("statsDays"), figures.streaks.current)),
        figureRow(texts, texts.statsStreakLongest(),
                  countedText(texts, QStringLiteral("statsDays"), figures.streaks.longest)),
    });
    const QString target = percentText(texts, fsrsRequestedRetention);
    retention_.setRows({
        figureRow(texts, texts.statsRetentionRecent(), retentionText(texts, figures.recent),
                  shareOf(figures.recent.recalled, figures.recent.recallDue)),
        figureRow(texts, texts.statsRetentionYear(), retentionText(texts, figures.year),
                  shareOf(figures.year.recalled, figures.year.recallDue)),
        figureRow(texts, texts.statsRetentionTarget(), target, fsrsRequestedRetention),
    });
    retentionSummary_ = texts.fill("statsRetentionSummary", {{"recent", retentionText(texts, figures.recent)},
                                                             {"year", retentionText(texts, figures.year)},
                                                             {"target", target}});
    const std::int64_t cards =
        std::accumulate(figures.cardsByStage.begin(), figures.cardsByStage.end(), std::int64_t{0});
    // The order has to match the indexes of cardsByStage, as the loop below pairs the two by
    // position.
    const QString stageNames[cardStageCount] = {texts.stageNew(), texts.stageLearning(), texts.stageReview(),
                                                texts.stageRelearning()};
    std::vector<StatisticsRow> stageRows;
    QStringList stageParts;
    for (int stage = 0; stage < cardStageCount; ++stage) {
        const std::int64_t count = figures.cardsByStage[std::size_t(stage)];
        stageRows.push_back(figureRow(texts, stageNames[stage], numberText(texts, count), shareOf(count, cards)));
        // The summary reuses the finished row's label, so this must happen before the rows are
        // moved into the model.
        stageParts.append(stageRows.back().label);
    }
    stages_.setRows(std::move(stageRows));
    stagesSummary_ = texts.statsCardStages() + QStringLiteral(": ") + stageParts.join(QStringLiteral(", "));
    // Sent last, when the rows, today's cell and the summaries agree, because one signal announces
    // all of the properties bound to it.
    Q_EMIT figuresChanged();
}

} // namespace mnemara
