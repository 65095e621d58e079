#include "fsrs_fit_service.h"

#include "crypto.h"
#include "daily_limit.h"
#include "domain/fsrs_fitting.h"
#include "http_error.h"
#include "job_status.h"

#include <iostream>

namespace mnemara::server {

namespace {

// Reviews are read in pages, each its own short transaction, so a long log never holds the
// store from other requests.
constexpr int reviewsPerPage = 10'000;

Json jobJson(const SqlRow &row)
{
    Json json = Json::object();
    json["id"] = toStd(row.text(0));
    json["status"] = toStd(row.text(1));
    json["progress"] = row.optionalReal(2).value_or(0.0);
    if (const auto error = row.optionalText(3))
        json["error"] = toStd(*error);
    json["created_at"] = toStd(row.text(4));
    return json;
}

const char *const jobColumns = "id, status, progress, error, created_at";

std::optional<Json> jobUnderWay(SqlSession &db, const QString &userId)
{
    return db
        .query(std::string("SELECT ") + jobColumns + " FROM fsrs_fits WHERE user_id = $1 AND status IN ('queued', 'running')",
               userId)
        .single(jobJson);
}

// What a finished fit measured and when, as the user's record carries it.
Json fitRecord(const FsrsFit &fit, const QString &at)
{
    Json json = Json::object();
    json["fitted_at"] = toStd(at);
    json.update(fitFiguresJson(fit));
    return json;
}

} // namespace

FsrsFitService::FsrsFitService(ServerContext &context, int fitsPerDay) : context_(context), fitsPerDay_(fitsPerDay)
{
    worker_ = std::thread([this] { _work(); });
}

FsrsFitService::~FsrsFitService()
{
    {
        std::lock_guard lock(queueMutex_);
        stopping_ = true;
    }
    queueChanged_.notify_all();
    worker_.join();
}

Json FsrsFitService::start(const User &user)
{
    const QDateTime now = context_.now();
    bool queued = false;
    // Under the user's lock: two starts at once (on two servers) make one job.
    Json job = context_.store.userTransaction(user.id, [&](SqlSession &db) {
        if (auto underWay = jobUnderWay(db, user.id))
            return *underWay;
        refusePastDailyLimit(db, "fsrs_fits", user.id, fitsPerDay_, now, "daily fitting limit reached");
        const QString jobId = randomUuid();
        const QString timestamp = formatTimestamp(now);
        // The weights as the fit was asked for: ones chosen after that stay.
        db.execute("INSERT INTO fsrs_fits (id, user_id, status, progress, weights_before, created_at, updated_at) "
                   "SELECT $1, id, $2, 0, fsrs_w, $3, $4 FROM users WHERE id = $5",
                   jobId, queuedStatus, timestamp, timestamp, user.id);
        queued = true;
        return *jobUnderWay(db, user.id);
    });
    if (queued) {
        {
            std::lock_guard lock(queueMutex_);
            queuedHere_ = true;
        }
        queueChanged_.notify_one();
    }
    return job;
}

Json FsrsFitService::status(const User &user)
{
    return context_.store.transaction([&](SqlSession &db) {
        const Json record = userJson(findUser(db, user.id).value_or(user));
        Json json = Json::object();
        // The newest: the one under way (a user has one at most), else the last one started,
        // else of those started in the same millisecond the last one to end.
        json["job"] = db.query(std::string("SELECT ") + jobColumns
                                   + " FROM fsrs_fits WHERE user_id = $1 ORDER BY CASE WHEN status IN ('queued', "
                                     "'running') THEN 0 ELSE 1 END, created_at DESC, updated_at DESC, id DESC LIMIT 1",
                               user.id)
                          .single(jobJson)
                          .value_or(Json(nullptr));
        // Counted while no fit runs (a user's job under way is their newest): a screen
        // following one asks every second.
        const auto newestStatus = textMember(json["job"], "status");
        if (newestStatus != queuedStatus && newestStatus != runningStatus) {
            json["reviews"] = db.query("SELECT COUNT(*) FROM reviews WHERE user_id = $1", user.id).integerOrZero();
        }
        json["fsrs_w"] = record["fsrs_w"];
        json["fsrs_fit"] = record["fsrs_fit"];
        return json;
    });
}

void FsrsFitService::_work()
{
    while (!stopping_) {
        std::optional<QString> jobId;
        try {
            jobId = _claim();
        } catch (const std::exception &error) {
            std::cerr << "mnemara-server: claiming a fitting job: " << error.what() << std::endl;
        }
        if (jobId) {
            try {
                _run(*jobId);
            } catch (const Interrupted &) {
                _release(*jobId);
                return;
            } catch (const std::exception &error) {
                std::cerr << "mnemara-server: fitting job " << jobId->toStdString() << ": " << error.what() << std::endl;
                _markFailed(*jobId);
            }
            continue;
        }
        std::unique_lock lock(queueMutex_);
        queueChanged_.wait_for(lock, pollInterval, [&] { return stopping_ || queuedHere_; });
        queuedHere_ = false;
    }
}

std::optional<QString> FsrsFitService::_claim()
{
    const QDateTime now = context_.now();
    const QString moment = formatTimestamp(now);
    return context_.store.transaction([&](SqlSession &db) -> std::optional<QString> {
        // A job left running without a deadline was cut short by an older server's stop.
        const auto found = db.query("SELECT id FROM fsrs_fits WHERE status = 'queued' "
                                    "OR (status = 'running' AND (deadline IS NULL OR deadline <= $1)) "
                                    "ORDER BY created_at, id LIMIT 1"
                                        + db.skipLocked(),
                                    moment)
                               .single([](const SqlRow &row) { return row.text(0); });
        if (found)
            db.execute("UPDATE fsrs_fits SET status = $1, attempts = attempts + 1, deadline = $2, updated_at = $3 "
                       "WHERE id = $4",
                       runningStatus, formatTimestamp(now.addSecs(claimSeconds)), moment, *found);
        return found;
    });
}

void FsrsFitService::_release(const QString &jobId) noexcept
{
    try {
        context_.store.transaction([&](SqlSession &db) {
            db.execute("UPDATE fsrs_fits SET status = $1, deadline = NULL WHERE id = $2 AND status = $3", queuedStatus,
                       jobId, runningStatus);
        });
    } catch (const std::exception &error) {
        // Taken again by whichever process comes first after its deadline.
        std::cerr << "mnemara-server: fitting job " << jobId.toStdString() << ": " << error.what() << std::endl;
    }
}

void FsrsFitService::_markFailed(const QString &jobId) noexcept
{
    try {
        context_.store.transaction([&](SqlSession &db) {
            db.execute("UPDATE fsrs_fits SET status = $1, error = $2, updated_at = $3 WHERE id = $4", failedStatus,
                       QStringLiteral("the fit failed"), context_.timestamp(), jobId);
        });
    } catch (const std::exception &error) {
        // The store refuses even this (full disk): the job runs again at the next start.
        std::cerr << "mnemara-server: fitting job " << jobId.toStdString() << ": " << error.what() << std::endl;
    }
}

void FsrsFitService::_run(const QString &jobId)
{
    struct Start {
        QString userId;
        std::optional<QString> weights;  // the user's fsrs_w when the fit was asked for
        std::int64_t attempts = 0;
    };
    const auto start = context_.store.transaction([&](SqlSession &db) -> std::optional<Start> {
        return db
            .query("SELECT fsrs_fits.user_id, fsrs_fits.weights_before, fsrs_fits.attempts FROM fsrs_fits "
                   "JOIN users ON users.id = fsrs_fits.user_id WHERE fsrs_fits.id = $1",
                   jobId)
            .single([](const SqlRow &row) { return Start{row.text(0), row.optionalText(1), row.integer(2)}; });
    });
    if (!start)
        return;  // the account was deleted meanwhile
    // A fit that took the server down with it is not tried for ever.
    if (start->attempts > maxAttempts) {
        _markFailed(jobId);
        return;
    }

    std::vector<LoggedReview> reviews;
    std::int64_t after = 0;
    for (bool more = true; more;) {
        context_.store.transaction([&](SqlSession &db) {
            const SqlRows rows = db.query("SELECT seq, card_id, reviewed_at, rating, previous_interval FROM reviews "
                                          "WHERE user_id = $1 AND seq > $2 ORDER BY seq LIMIT $3",
                                          start->userId, after, reviewsPerPage);
            for (int r = 0; r < rows.size(); ++r) {
                const SqlRow row = rows[r];
                after = row.integer(0);
                const auto at = parseTimestamp(row.text(2));
                if (!at)
                    continue;
                reviews.push_back({row.text(1), at->toMSecsSinceEpoch(), int(row.integer(3)),
                                   row.optionalReal(4).value_or(0.0) > 0});
            }
            more = rows.size() == reviewsPerPage;
        });
    }

    double reported = 0;
    const FsrsFit fit = fitFsrsWeights(FsrsHistory(std::move(reviews)), [&](double done) {
        if (stopping_)
            throw Interrupted();
        if (done - reported < 0.05)
            return;
        reported = done;
        context_.store.transaction([&](SqlSession &db) {
            db.execute("UPDATE fsrs_fits SET progress = $1, deadline = $2 WHERE id = $3", done,
                       formatTimestamp(context_.now().addSecs(claimSeconds)), jobId);
        });
    });

    // Under the user's lock: a change of the record by a sign-in or a profile patch, which
    // writes the whole record, waits for this one and keeps it.
    context_.store.userTransaction(start->userId, [&](SqlSession &db) {
        const QString now = context_.timestamp();
        const QString record = toQString(fitRecord(fit, now).dump());
        db.execute("UPDATE fsrs_fits SET status = $1, progress = 1, result_json = $2, updated_at = $3 WHERE id = $4",
                   completedStatus, record, now, jobId);
        // Weights the user chose since the fit was asked for (the defaults again, or a tool's)
        // stay.
        const std::optional<QString> weights =
            fit.fitted == FittedWeights::none
                ? start->weights
                : std::optional(toQString(Json(std::vector<double>(fit.weights.begin(), fit.weights.end())).dump()));
        db.execute("UPDATE users SET fsrs_w = $1, fsrs_fit = $2 WHERE id = $3 AND fsrs_w IS NOT DISTINCT FROM $4",
                   weights, record, start->userId, start->weights);
    });
}

} // namespace mnemara::server
