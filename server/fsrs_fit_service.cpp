#include "fsrs_fit_service.h"

#include "crypto.h"
#include "domain/fsrs_fitting.h"
#include "http_error.h"
#include "job_status.h"
#include "sqlite/statement_helpers.h"

#include <iostream>

namespace mnemara::server {

namespace {

// Reviews are read in pages, each its own short transaction, so a long log never holds the
// store from other requests.
constexpr int reviewsPerPage = 10'000;

Json jobJson(Statement &row)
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

std::optional<Json> jobUnderWay(SqliteConnection &db, const QString &userId)
{
    auto &select = db.prepare(std::string("SELECT ") + jobColumns
                              + " FROM fsrs_fits WHERE user_id = ? AND status IN ('queued', 'running')");
    select.bindAll(userId);
    return sql::single(select, jobJson);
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
    // Jobs cut short by a stop run again.
    const auto unfinished = context_.store.transaction([&](SqliteConnection &db) {
        auto &select = db.prepare("SELECT id FROM fsrs_fits WHERE status IN ('queued', 'running') ORDER BY created_at");
        return sql::collect(select, [](Statement &row) { return row.text(0); });
    });
    queue_.assign(unfinished.begin(), unfinished.end());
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
    Json job = context_.store.transaction([&](SqliteConnection &db) {
        if (auto underWay = jobUnderWay(db, user.id))
            return *underWay;
        const QString dayStart = formatTimestamp(QDateTime(now.date(), QTime(0, 0), Qt::UTC));
        auto &count = db.prepare("SELECT COUNT(*) FROM fsrs_fits WHERE user_id = ? AND created_at >= ?");
        count.bindAll(user.id, dayStart);
        if (sql::integerOrZero(count) >= fitsPerDay_)
            throw tooManyRequests("daily fitting limit reached",
                                  std::max<qint64>(1, now.secsTo(QDateTime(now.date().addDays(1), QTime(0, 0), Qt::UTC))));
        const QString jobId = randomUuid();
        const QString timestamp = formatTimestamp(now);
        // The weights as the fit was asked for: ones chosen after that stay.
        db.prepare("INSERT INTO fsrs_fits (id, user_id, status, progress, weights_before, created_at, updated_at) "
                   "SELECT ?, id, ?, 0, fsrs_w, ?, ? FROM users WHERE id = ?")
            .bindAll(jobId, queuedStatus, timestamp, timestamp, user.id)
            .run();
        queued = true;
        return *jobUnderWay(db, user.id);
    });
    if (queued) {
        {
            std::lock_guard lock(queueMutex_);
            queue_.push_back(toQString(job["id"].get<std::string>()));
        }
        queueChanged_.notify_one();
    }
    return job;
}

Json FsrsFitService::status(const User &user)
{
    return context_.store.transaction([&](SqliteConnection &db) {
        auto &newest = db.prepare(std::string("SELECT ") + jobColumns
                                  + " FROM fsrs_fits WHERE user_id = ? ORDER BY created_at DESC, rowid DESC LIMIT 1");
        newest.bindAll(user.id);
        const Json record = userJson(findUser(db, user.id).value_or(user));
        Json json = Json::object();
        json["job"] = sql::single(newest, jobJson).value_or(Json(nullptr));
        // Counted while no fit runs (a user's job under way is their newest): a screen
        // following one asks every second.
        const auto newestStatus = textMember(json["job"], "status");
        if (newestStatus != queuedStatus && newestStatus != runningStatus) {
            auto &count = db.prepare("SELECT COUNT(*) FROM reviews WHERE user_id = ?");
            count.bindAll(user.id);
            json["reviews"] = sql::integerOrZero(count);
        }
        json["fsrs_w"] = record["fsrs_w"];
        json["fsrs_fit"] = record["fsrs_fit"];
        return json;
    });
}

void FsrsFitService::_work()
{
    while (true) {
        QString jobId;
        {
            std::unique_lock lock(queueMutex_);
            queueChanged_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            if (stopping_)
                return;
            jobId = queue_.front();
            queue_.pop_front();
        }
        try {
            _run(jobId);
        } catch (const Interrupted &) {
            return;  // left running: the next start takes it again
        } catch (const std::exception &error) {
            std::cerr << "mnemara-server: fitting job " << jobId.toStdString() << ": " << error.what() << std::endl;
            _markFailed(jobId);
        }
    }
}

void FsrsFitService::_markFailed(const QString &jobId) noexcept
{
    try {
        context_.store.transaction([&](SqliteConnection &db) {
            db.prepare("UPDATE fsrs_fits SET status = ?, error = ?, updated_at = ? WHERE id = ?")
                .bindAll(failedStatus, QStringLiteral("the fit failed"), context_.timestamp(), jobId)
                .run();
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
    const auto start = context_.store.transaction([&](SqliteConnection &db) -> std::optional<Start> {
        db.prepare("UPDATE fsrs_fits SET status = ?, attempts = attempts + 1, updated_at = ? WHERE id = ?")
            .bindAll(runningStatus, context_.timestamp(), jobId)
            .run();
        auto &select = db.prepare("SELECT fsrs_fits.user_id, fsrs_fits.weights_before, fsrs_fits.attempts FROM fsrs_fits "
                                  "JOIN users ON users.id = fsrs_fits.user_id WHERE fsrs_fits.id = ?");
        select.bindAll(jobId);
        return sql::single(select, [](Statement &row) {
            return Start{row.text(0), row.optionalText(1), row.integer(2)};
        });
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
        context_.store.transaction([&](SqliteConnection &db) {
            auto &select = db.prepare("SELECT seq, card_id, reviewed_at, rating, previous_interval FROM reviews "
                                      "WHERE user_id = ? AND seq > ? ORDER BY seq LIMIT ?");
            select.bindAll(start->userId, after, reviewsPerPage);
            std::size_t read = 0;
            while (select.step()) {
                ++read;
                after = select.integer(0);
                const auto at = parseTimestamp(select.text(2));
                if (!at)
                    continue;
                reviews.push_back({select.text(1), at->toMSecsSinceEpoch(), int(select.integer(3)),
                                   select.optionalReal(4).value_or(0.0) > 0});
            }
            more = read == std::size_t(reviewsPerPage);
        });
    }

    double reported = 0;
    const FsrsFit fit = fitFsrsWeights(FsrsHistory(std::move(reviews)), [&](double done) {
        if (stopping_)
            throw Interrupted();
        if (done - reported < 0.05)
            return;
        reported = done;
        context_.store.transaction([&](SqliteConnection &db) {
            db.prepare("UPDATE fsrs_fits SET progress = ? WHERE id = ?").bindAll(done, jobId).run();
        });
    });

    context_.store.transaction([&](SqliteConnection &db) {
        const QString now = context_.timestamp();
        const QString record = toQString(fitRecord(fit, now).dump());
        db.prepare("UPDATE fsrs_fits SET status = ?, progress = 1, result_json = ?, updated_at = ? WHERE id = ?")
            .bindAll(completedStatus, record, now, jobId)
            .run();
        // Weights the user chose since the fit was asked for (the defaults again, or a tool's)
        // stay.
        const std::optional<QString> weights =
            fit.fitted == FittedWeights::none
                ? start->weights
                : std::optional(toQString(Json(std::vector<double>(fit.weights.begin(), fit.weights.end())).dump()));
        db.prepare("UPDATE users SET fsrs_w = ?, fsrs_fit = ? WHERE id = ? AND fsrs_w IS ?")
            .bindAll(weights, record, start->userId, start->weights)
            .run();
    });
}

} // namespace mnemara::server
