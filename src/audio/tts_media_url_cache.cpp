/*
 * Remembers which URL plays a card and lets overlapping calls for it share one request. resolve()
 * looks in resolved_, then joins a request listed in inFlight_, and only then starts _run()
 * detached; callers wait on a shared future, not on the request. _run() stores the answer, removes
 * its inFlight_ entry and finishes the promise, in that order. clear() also raises generation_,
 * which keeps older requests from writing into the emptied cache.
 */
#include "audio/tts_media_url_cache.h"

#include "audio/server_audio.h"
#include "platform/detached.h"

#include <QCoroFuture>
#include <QPromise>

#include <algorithm>

namespace mnemara {

TtsMediaUrlCache::TtsMediaUrlCache(std::shared_ptr<ApiClient> api) : api_(std::move(api)) {}

bool TtsMediaUrlCache::contains(const QString &cardId) const
{
    return std::any_of(resolved_.begin(), resolved_.end(), [&](const Resolved &entry) { return entry.cardId == cardId; });
}

QCoro::Task<std::optional<QString>> TtsMediaUrlCache::resolve(QString cardId, std::optional<QString> mediaId)
{
    // An entry stored for "m1" answers a call for "m1" or one without a media id, but not a call
    // for "m2".
    for (const Resolved &entry : resolved_)
        if (entry.cardId == cardId && (!mediaId || entry.mediaId == mediaId)) {
            const std::optional<QString> known = entry.url;
            co_return known;
        }
    if (const auto running = inFlight_.constFind(cardId); running != inFlight_.constEnd()) {
        // The future is copied out before the wait, because _run() or clear() may remove the hash
        // entry meanwhile.
        Resolution shared = running->result;
        co_return co_await shared;
    }
    auto promise = std::make_shared<QPromise<std::optional<QString>>>();
    promise->start();
    Resolution shared = promise->future();
    const quint64 run = ++runs_;
    // Must come before _run() starts: a QCoro task runs at once up to its first suspension, and if
    // it ended there, an entry added afterwards would never be removed.
    inFlight_.insert(cardId, Running{run, shared});
    runDetached(_run(cardId, std::move(mediaId), run, promise));
    co_return co_await shared;
}

QCoro::Task<> TtsMediaUrlCache::_run(QString cardId, std::optional<QString> mediaId, quint64 run,
                                     std::shared_ptr<QPromise<std::optional<QString>>> promise)
{
    const auto alive = lifetime_.watch();
    const int generation = generation_;
    try {
        auto resolving = resolveTtsMediaUrl(api_, cardId, mediaId);
        const std::optional<QString> url = co_await resolving;
        // `alive` is tested first because generation_ is a member. If clear() raised generation_
        // from 0 to 1 during the wait, the waiters still get this URL, but it is not stored.
        if (alive.alive() && generation == generation_)
            _store(cardId, mediaId, url);
        promise->addResult(url);
    } catch (...) {
        // The failure reaches the waiters through the future instead of escaping from a detached
        // task.
        promise->setException(std::current_exception());
    }
    // Only this resolution's own entry: a clear() may have let a newer one start meanwhile.
    if (alive.alive())
        if (const auto it = inFlight_.find(cardId); it != inFlight_.end() && it->run == run)
            inFlight_.erase(it);
    // Last, so that a waiter that resumes and calls resolve() again finds the tables already up to
    // date.
    promise->finish();
}

void TtsMediaUrlCache::_store(const QString &cardId, const std::optional<QString> &mediaId,
                              const std::optional<QString> &url)
{
    const auto existing = std::find_if(resolved_.begin(), resolved_.end(),
                                       [&](const Resolved &entry) { return entry.cardId == cardId; });
    // An update keeps the entry's place, so refreshing a card does not delay its eviction.
    if (existing != resolved_.end()) {
        existing->mediaId = mediaId;
        existing->url = url;
        return;
    }
    resolved_.push_back({cardId, mediaId, url});
    // Adding a 33rd card removes the one at the front, the oldest insertion.
    while (resolved_.size() > std::size_t(maxEntries))
        resolved_.erase(resolved_.begin());
}

void TtsMediaUrlCache::prefetch(const QString &cardId, const std::optional<QString> &mediaId)
{
    if (contains(cardId) || inFlight_.contains(cardId))
        return;
    // The lambda takes parameters instead of captures: parameters are copied into the coroutine's
    // frame, while captures would stay in `ignored`, which is gone once prefetch() returns.
    auto ignored = [](TtsMediaUrlCache *cache, QString id, std::optional<QString> media) -> QCoro::Task<> {
        try {
            auto resolving = cache->resolve(id, media);
            co_await resolving;
        } catch (...) {
        }
    };
    runDetached(ignored(this, cardId, mediaId));
}

void TtsMediaUrlCache::clear()
{
    // Waiters hold their own copies of the future, so emptying inFlight_ does not cut them off
    // from their answer.
    resolved_.clear();
    inFlight_.clear();
    ++generation_;
}

} // namespace mnemara
