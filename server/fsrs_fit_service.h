#pragma once

#include "json/json.h"
#include "server_context.h"
#include "users.h"

#include <atomic>
#include <condition_variable>
#include <chrono>
#include <optional>
#include <mutex>
#include <thread>

namespace mnemara::server {

// Fits each user's FSRS weights to their own review log, in the background: one worker in
// each server process claims the jobs from the database in order (a job whose process died
// is taken again once its deadline passes), a user has at most one job waiting or running,
// and starts a few a day.
// A finished fit stores the weights as the user's fsrs_w (unless the log was too short to fit
// anything) and what it measured as fsrs_fit; GET /v1/me sends both.
class FsrsFitService {
public:
    FsrsFitService(ServerContext &context, int fitsPerDay);
    ~FsrsFitService();

    // The user's job: the one under way, else a new one. HttpError 429 past the daily limit.
    Json start(const User &user);
    // {"reviews": the user's logged reviews (left out while a fit runs), "job": the newest
    // job or null, and the user's record's "fsrs_w" and "fsrs_fit"}.
    Json status(const User &user);

    // Runs of one job before it counts as failed (each claim of a job left running counts).
    static constexpr int maxAttempts = 3;
    // A running fit renews its claim with every progress it records; a claim this old belongs
    // to a process that died.
    static constexpr qint64 claimSeconds = 10 * 60;
    // How often the idle worker looks for jobs queued by other processes.
    static constexpr std::chrono::milliseconds pollInterval{1'000};

private:
    struct Interrupted {};  // the server stops; the job goes back to the queue

    void _work();
    std::optional<QString> _claim();
    void _run(const QString &jobId);
    void _markFailed(const QString &jobId) noexcept;
    void _release(const QString &jobId) noexcept;

    ServerContext &context_;
    int fitsPerDay_;
    std::mutex queueMutex_;
    std::condition_variable queueChanged_;  // a job was queued here, or the service stops
    bool queuedHere_ = false;
    std::atomic<bool> stopping_ = false;
    std::thread worker_;
};

} // namespace mnemara::server
