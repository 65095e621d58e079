#pragma once

#include "platform/lifetime.h"

#include <QCoroTask>
#include <QFuture>
#include <QHash>
#include <QString>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace mnemara {

class ApiClient;

// Resolved audio URLs of the cards played or about to be (the review session's, the
// editor's): at most 32, the first inserted leaving first. "No playable audio" is
// remembered like a URL; a failure is not, so the next call asks again. A recording asked
// for by another media id than the one remembered (made since) is asked for again.
// Concurrent resolutions of one card share one request.
class TtsMediaUrlCache {
public:
    static constexpr int maxEntries = 32;

    explicit TtsMediaUrlCache(std::shared_ptr<ApiClient> api);

    QCoro::Task<std::optional<QString>> resolve(QString cardId, std::optional<QString> mediaId);
    // Starts a resolution in the background when nothing is known or running for the card.
    void prefetch(const QString &cardId, const std::optional<QString> &mediaId);
    // Forgets everything; resolutions still running store nothing.
    void clear();

    bool contains(const QString &cardId) const;

private:
    using Resolution = QFuture<std::optional<QString>>;
    struct Running {
        quint64 run;
        Resolution result;
    };
    QCoro::Task<> _run(QString cardId, std::optional<QString> mediaId, quint64 run,
                       std::shared_ptr<QPromise<std::optional<QString>>> promise);
    void _store(const QString &cardId, const std::optional<QString> &mediaId, const std::optional<QString> &url);

    struct Resolved {
        QString cardId;
        std::optional<QString> mediaId;  // as asked for
        std::optional<QString> url;
    };
    std::shared_ptr<ApiClient> api_;
    std::vector<Resolved> resolved_; // in insertion order
    QHash<QString, Running> inFlight_;
    quint64 runs_ = 0;
    int generation_ = 0;
    Lifetime lifetime_; // last: gone before the members a resumed task could touch
};

} // namespace mnemara
