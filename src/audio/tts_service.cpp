/*
 * Chooses a speech engine for each text and has it read aloud. speak() passes its request to
 * _speakNow() when the engines are known; otherwise it leaves it in waiting_ and makes sure
 * _findEngines() is running, which speaks it once the search ends. engines_ stays unset until then
 * and is kept afterwards even when empty, so a finished search is not repeated.
 */
#include "audio/tts_service.h"

#include "audio/qt_speech_engine.h"
#include "domain/languages.h"
#include "platform/detached.h"
#include "platform/log.h"

#include <QPointer>

namespace mnemara {

TtsService::TtsService(EngineSource source, QObject *parent)
    : QObject(parent), source_(source ? std::move(source) : EngineSource([] { return QtSpeechEngine::discover(); }))
{
}

TtsService::EngineSource TtsService::fixed(SpeechEngines engines)
{
    // The coroutine reads `engines` from the closure, not from its own frame. That holds because
    // it ends without suspending, while the closure is still being called.
    return [engines = std::move(engines)]() -> QCoro::Task<SpeechEngines> { co_return engines; };
}

TtsService::~TtsService() = default;

void TtsService::speak(const QString &text, const QString &preferredLanguage, const QString &fallbackLanguage)
{
    // A text of blanks returns here and leaves both the waiting request and any current speech
    // untouched.
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return;
    const Request request{trimmed, speechTagFor(preferredLanguage, fallbackLanguage).value_or(QString())};
    if (engines_) {
        _speakNow(request);
        return;
    }
    waiting_ = request;
    if (!finding_)
        runDetached(_findEngines());
}

QCoro::Task<> TtsService::_findEngines()
{
    // Becomes null if the service is deleted during the wait; it is tested before any member is
    // touched again.
    QPointer<TtsService> self(this);
    // Set before the first suspension, so that another speak() meanwhile only replaces the waiting
    // request and starts no second search.
    finding_ = true;
    SpeechEngines found;
    try {
        auto finding = source_();
        found = co_await finding;
    } catch (...) {
        // A source that throws counts as one that found nothing: later requests end in noVoice.
        found.clear();
    }
    if (!self)
        co_return;
    finding_ = false;
    if (found.empty())
        qCWarning(lcAudio) << "no speech engine on this system";
    // Must be set before _speakNow(), which dereferences it. The exchange below empties waiting_
    // first, so the request is spoken once.
    engines_ = std::move(found);
    if (const std::optional<Request> request = std::exchange(waiting_, std::nullopt))
        _speakNow(*request);
}

void TtsService::_speakNow(const Request &request)
{
    // Without a language the first engine reads it as it can.
    const QString &tag = request.tag;
    const auto speaking = std::find_if(engines_->begin(), engines_->end(), [&](const auto &engine) {
        return tag.isEmpty() || engine->speaks(tag);
    });
    // An empty engine list ends here too. Nothing has been stopped yet, so speech already under
    // way goes on.
    if (speaking == engines_->end()) {
        Q_EMIT noVoice(tag);
        return;
    }
    SpeechEngine &engine = **speaking;
    // Each step runs even when the one before it failed; every engine stops, so that two
    // never speak at once.
    for (const auto &other : *engines_) {
        try {
            other->stop();
        } catch (...) {
        }
    }
    if (!tag.isEmpty()) {
        try {
            engine.setLanguage(tag);
        } catch (...) {
        }
    }
    try {
        engine.say(request.text);
    } catch (const std::exception &error) {
        qCWarning(lcAudio) << "speaking failed:" << error.what();
    } catch (...) {
        qCWarning(lcAudio) << "speaking failed";
    }
}

} // namespace mnemara
