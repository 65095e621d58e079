/*
 * Talks to the account server about a card's recording, in two independent operations.
 * generateCardAudio() enqueues a speech job and polls it until it ends; resolveTtsMediaUrl() reads
 * the card's media list and picks the entry whose URL to play. Neither keeps state between calls,
 * and both hold the ApiClient by shared_ptr while they are suspended.
 */
#include "audio/server_audio.h"

#include "api/api_client.h"

#include <QCoroTimer>

namespace mnemara {

namespace {

QString statusOf(const Json &job)
{
    // A job without a status reads as empty text, which matches neither end state, so it is polled
    // again.
    return textMember(job, "status").value_or(QString());
}

} // namespace

QCoro::Task<Json> generateCardAudio(std::shared_ptr<ApiClient> api, QString cardId, std::optional<QString> locale,
                                    std::chrono::milliseconds pollInterval)
{
    Json job;
    try {
        auto enqueued = api->enqueueCardTts(cardId, locale);
        job = co_await enqueued;
    } catch (const ApiException &error) {
        // Any other status code, such as 404, becomes "failed". Exceptions that are not
        // ApiException pass through unchanged.
        if (error.statusCode() == 429)
            throw ServerAudioException(QStringLiteral("quota"));
        if (error.statusCode() == 503)
            throw ServerAudioException(QStringLiteral("unavailable"));
        throw ServerAudioException(QStringLiteral("failed"));
    }
    // With the default interval, 60 rounds of 2 s give the job about two minutes, plus the time of
    // the requests. Every way out of the loop except "completed" ends in the throw below.
    for (int poll = 0; poll < server_audio::maxPolls; ++poll) {
        const QString status = statusOf(job);
        if (status == QLatin1String("completed"))
            co_return job;
        if (status == QLatin1String("failed"))
            break;
        // The id is read from the latest answer, so an answer without one ends the polling.
        const std::optional<QString> jobId = textMember(job, "id");
        if (!jobId)
            break;
        auto pause = QCoro::sleepFor(pollInterval);
        co_await pause;
        try {
            auto polled = api->ttsJob(*jobId);
            job = co_await polled;
        } catch (const ApiException &) {
            // One refused poll ends the wait without a retry, and here even a 429 is reported as
            // "failed", not "quota".
            break;
        }
    }
    throw ServerAudioException(QStringLiteral("failed"));
}

QCoro::Task<std::optional<QString>> resolveTtsMediaUrl(std::shared_ptr<ApiClient> api, QString cardId,
                                                       std::optional<QString> mediaId)
{
    auto listing = api->cardMedia(cardId);
    const Json entries = co_await listing;
    const Json *chosen = nullptr;
    const Json *firstReady = nullptr;
    // One pass finds both candidates, which point into `entries`. It does not stop at a match, so
    // a malformed entry throws wherever it stands in the list.
    for (const Json &entry : entries) {
        if (!entry.is_object())
            throw FormatFailure(QStringLiteral("a media entry is not an object"));
        // `mediaId` must be tested before comparing: two empty optionals are equal, so without the
        // test an entry lacking an id would match a call that named none.
        if (!chosen && mediaId && textMember(entry, "id") == mediaId)
            chosen = &entry;
        if (!firstReady && textMember(entry, "kind") == QLatin1String("tts") &&
            textMember(entry, "status") == QLatin1String("ready"))
            firstReady = &entry;
    }
    if (!chosen)
        chosen = firstReady;
    if (!chosen)
        co_return std::nullopt;
    const std::optional<QString> url = textMember(*chosen, "url");
    if (!url || url->isEmpty())
        co_return std::nullopt;
    co_return url;
}

} // namespace mnemara
