#pragma once

#include "json/json.h"
#include "server_context.h"
#include "server_limits.h"
#include "users.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace mnemara::server {

struct AudioSettings {
    QString ttsCommand;  // empty: no speech, generation answers 503
    int dailyQuota = 50; // jobs per user per UTC day
    QString mediaDir;
    SpeechLimits limits;
};

// Server audio: speech jobs run on a few worker threads of each server process, which claim
// them from the database (so any process may take a job another queued, and a job whose
// process died is taken again after its deadline), users taking turns; a finished job
// becomes a media entry of the card and bumps the card's version, so every device learns
// of it through pull. Media files are fetched through signed, expiring links that need no
// bearer token (an audio player cannot send one); processes on one database share the
// media folder.
class AudioService {
public:
    static constexpr int linkLifetimeSeconds = 24 * 3600;
    // How often idle workers look for jobs queued by other processes.
    static constexpr std::chrono::milliseconds pollInterval{1'000};


    AudioService(ServerContext &context, AudioSettings settings);
    ~AudioService();

    Json enqueue(const User &user, const QString &cardId, const Json &body);
    Json job(const User &user, const QString &jobId);
    // `baseUrl` is the API base as the client reached it ("http://host:port/v1/").
    Json cardMedia(const User &user, const QString &cardId, const QString &baseUrl);

    struct MediaFile {
        QByteArray bytes;
        QString mimeType;
    };
    // HttpError 403 unless the link is signed by this server and not expired.
    MediaFile signedMedia(const QString &mediaId, const std::string &expires, const std::string &signature);

    void discardFiles(const QStringList &fileNames);

private:
    QString _signature(const QString &mediaId, qint64 expires) const;
    void _work();
    // The next job to run, taken for this process for twice its speech deadline: a queued
    // one, or one whose process never finished it, of the user whose turn it is.
    struct Claim {
        QString jobId;
        std::int64_t turn;  // tells this claim from a later one of the same job
    };
    std::optional<Claim> _claim();
    void _runJob(const Claim &claim);
    // Records the job's end, unless another process claimed it since (this one outlived its
    // claim); false then.
    bool _finish(SqlSession &db, const Claim &claim, const QString &status, const std::optional<QString> &mediaId,
                 const std::optional<QString> &error);

    ServerContext &context_;
    AudioSettings settings_;
    std::mutex queueMutex_;
    std::condition_variable queueChanged_;  // a job was queued here, or the service stops
    int queuedHere_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

} // namespace mnemara::server
