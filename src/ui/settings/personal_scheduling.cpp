/*
 * Talks to the server about fitting the user's scheduling weights and turns the state it gets into
 * texts. refresh() reads the status and follows a job it finds under way; fit() starts a job and
 * follows it through the same polling loop. New weights are handed to the settings at the end of
 * that loop. The coroutines check a watch on lifetime_ after waiting and before they touch
 * members, since the object may have been destroyed meanwhile. _present() derives the texts afresh
 * from the stored state and announces them with one signal.
 */
#include "ui/settings/personal_scheduling.h"

#include "api/api_errors.h"
#include "domain/timestamps.h"
#include "l10n/localization_state.h"
#include "l10n/screen_texts.h"
#include "platform/detached.h"
#include "state/settings_state.h"

#include <QCoroTimer>

namespace mnemara {

namespace {

// A job without a status compares as empty text and so counts as not under way, which ends the
// polling.
bool underWay(const Json &job)
{
    const QString status = textMember(job, "status").value_or(QString());
    return status == QLatin1String("queued") || status == QLatin1String("running");
}

} // namespace

PersonalScheduling::PersonalScheduling(std::shared_ptr<FsrsFitApi> api, SettingsState *settings,
                                       LocalizationState *l10n, QObject *parent)
    : QObject(parent), api_(std::move(api)), settings_(settings), l10n_(l10n)
{
    if (l10n_)
        connect(l10n_, &LocalizationState::changed, this, &PersonalScheduling::_present);
    if (settings_)
        connect(settings_, &SettingsState::changed, this, &PersonalScheduling::_present);
    _present();
}

PersonalScheduling::~PersonalScheduling() = default;

bool PersonalScheduling::personal() const
{
    return settings_ && settings_->fsrsWeights().has_value();
}

void PersonalScheduling::refresh()
{
    runDetached(_refresh());
}

void PersonalScheduling::fit()
{
    // busy_ covers the start request as well as the polling, so a second call during either does
    // nothing.
    if (!busy_)
        runDetached(_fit());
}

void PersonalScheduling::useDefaultWeights()
{
    if (settings_)
        runDetached(settings_->clearFsrsWeights());
}

QCoro::Task<> PersonalScheduling::_refresh()
{
    const auto alive = lifetime_.watch();
    Json status;
    try {
        auto asked = api_->fsrsFitStatus();
        status = co_await asked;
    } catch (const ServerCallFailure &error) {
        // A failed request also resumes after a wait, so the check has to come before _fail()
        // touches the object here too.
        alive.check();
        _fail(error);
        co_return;
    }
    alive.check();
    problem_ = Problem::none;
    _take(status);
    // A fit started earlier, here or on another device, is followed to its end.
    if (underWay(memberOrNull(status, "job"))) {
        auto following = _follow();
        co_await following;
    }
}

QCoro::Task<> PersonalScheduling::_fit()
{
    const auto alive = lifetime_.watch();
    busy_ = true;
    progress_ = 0;
    problem_ = Problem::none;
    _present();
    try {
        auto started = api_->startFsrsFit();
        const Json job = co_await started;
        alive.check();
        progress_ = numberMember(job, "progress").value_or(0.0);
    } catch (const ServerCallFailure &error) {
        alive.check();
        busy_ = false;
        _fail(error);
        co_return;
    }
    auto following = _follow();
    co_await following;
}

QCoro::Task<> PersonalScheduling::_follow()
{
    // Only one polling loop runs at a time. A refresh() during a fit still takes its own status
    // once, then leaves the rest to the loop already going.
    if (following_)
        co_return;
    const auto alive = lifetime_.watch();
    following_ = busy_ = true;
    _present();
    Json status;
    // The wait of 1000 ms comes before the first question because both callers have only just had
    // an answer from the server.
    do {
        auto pause = QCoro::sleepFor(pollInterval);
        co_await pause;
        alive.check();
        try {
            auto asked = api_->fsrsFitStatus();
            status = co_await asked;
        } catch (const ServerCallFailure &error) {
            alive.check();
            // Ends the polling but cancels nothing on the server: a later refresh() picks the job
            // up again if it is still under way.
            following_ = busy_ = false;
            _fail(error);
            co_return;
        }
        alive.check();
        problem_ = Problem::none;
        _take(status);
    } while (underWay(memberOrNull(status, "job")));
    following_ = busy_ = false;
    if (textMember(memberOrNull(status, "job"), "status") == QLatin1String("failed")) {
        problem_ = Problem::failed;
    } else if (settings_) {
        // Any ending other than "failed" comes here, including a status with no job in it. Only
        // fsrs_w is passed on to the settings.
        auto applied = settings_->applyUser(Json{{"fsrs_w", memberOrNull(status, "fsrs_w")}});
        co_await applied;
        alive.check();
    }
    // The last _take() presented its status while busy_ was still true, so another pass is needed
    // to replace the progress text.
    _present();
}

void PersonalScheduling::_take(const Json &status)
{
    // A status without a review count keeps the earlier one, whereas the fit record below is
    // replaced each time, by null when the answer holds no object.
    if (const auto reviews = numberMember(status, "reviews"))
        reviews_ = qint64(*reviews);
    const Json &fit = memberOrNull(status, "fsrs_fit");
    fit_ = fit.is_object() ? fit : Json(nullptr);
    if (underWay(memberOrNull(status, "job")))
        progress_ = numberMember(memberOrNull(status, "job"), "progress").value_or(progress_);
    _present();
}

void PersonalScheduling::_fail(const std::exception &error)
{
    // Transport failures are told apart first; of the server's refusals only HTTP 429, too many
    // requests, counts as the limit, and everything else is a plain failure.
    const auto *refused = dynamic_cast<const ApiException *>(&error);
    problem_ = dynamic_cast<const TransportFailure *>(&error) ? Problem::offline
               : refused && refused->statusCode() == 429     ? Problem::limit
                                                             : Problem::failed;
    _present();
}

void PersonalScheduling::_present()
{
    // Without a localization object the earlier texts stay and no signal goes out.
    if (!l10n_)
        return;
    const AppLocalizations &texts = l10n_->catalogue();
    heldText_ = reviews_ ? countedText(texts, QStringLiteral("fitReviewsHeld"), *reviews_) : QString();

    const QString fitted = textMember(fit_, "fitted").value_or(QString());
    const bool fittedSome = fitted == QLatin1String("all") || fitted == QLatin1String("initial");
    const auto fittedAt = parseTimestamp(textMember(fit_, "fitted_at").value_or(QString()));
    // The settings decide whether the weights are the user's own; the fit record only explains
    // where they came from. The dated text needs a fit of "all" or "initial" and a date that
    // parses, otherwise own weights are named without a date. A fit of "none" is mentioned only
    // when there are no own weights.
    if (personal() && fittedSome && fittedAt)
        weightsText_ = texts.fill("fitPersonalWeights", {{"date", dateText(texts, fittedAt->date())}});
    else if (personal())
        weightsText_ = texts.text(QStringLiteral("fitOwnWeights"));
    else if (fitted == QLatin1String("none"))
        weightsText_ = texts.text(QStringLiteral("fitTooFewReviews"));
    else
        weightsText_ = texts.text(QStringLiteral("fitDefaultWeights"));

    qualityText_.clear();
    const auto error = numberMember(fit_, "rmse_bins"), defaultError = numberMember(fit_, "default_rmse_bins");
    // The default error must be above zero because it is the divisor below.
    if (personal() && fittedSome && error && defaultError && *defaultError > 0) {
        // The predicted-recall error, fitted against default, as a share saved.
        const double closer = 1.0 - *error / *defaultError;
        // An error of 0.045 against a default of 0.060 gives 1 - 0.75 = 0.25, a quarter saved.
        // Below half a percent, or with a negative share because the fitted error is the larger,
        // the text says there is no improvement.
        qualityText_ = closer >= 0.005 ? texts.fill("fitImprovement", {{"percent", percentText(texts, closer, 0)}})
                                       : texts.text(QStringLiteral("fitNoImprovement"));
        if (fitted == QLatin1String("initial"))
            qualityText_ += u'\n' + texts.text(QStringLiteral("fitPartly"));
    }

    // A problem outranks the progress. If a refresh() fails during a fit, its message shows until
    // the next successful poll resets problem_.
    switch (problem_) {
    case Problem::none:
        statusText_ = busy_ ? texts.fill("fitRunning", {{"percent", percentText(texts, progress_, 0)}}) : QString();
        break;
    case Problem::offline: statusText_ = texts.text(QStringLiteral("fitOffline")); break;
    case Problem::failed: statusText_ = texts.text(QStringLiteral("fitFailed")); break;
    case Problem::limit: statusText_ = texts.text(QStringLiteral("fitLimit")); break;
    }
    Q_EMIT changed();
}

} // namespace mnemara
