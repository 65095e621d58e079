#pragma once

#include "fair_queue.h"
#include "json/json.h"
#include "server_context.h"
#include "server_limits.h"
#include "users.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace mnemara::server {

struct AudioSettings {
    QString ttsCommand;  // empty: no speech, generation answers 503
    int dailyQuota = 50; // jobs per user per UTC day
    QString mediaDir;
    SpeechLimits limits;
};

// Server audio: speech jobs run on a few worker threads, users taking turns; a finished job
// becomes a media entry of the card and bumps the card's version, so every device learns
// of it through pull. Media files are fetched through signed, expiring links that need no
// bearer token (an audio player cannot send one).
class AudioService {
public:
    static constexpr int linkLifetimeSeconds = 24 * 3600;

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
    void _runJob(const QString &jobId);

    ServerContext &context_;
    AudioSettings settings_;
    std::mutex queueMutex_;
    std::condition_variable queueChanged_;
    FairQueue<QString> queue_;  // job ids by user id
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

} // namespace mnemara::server
