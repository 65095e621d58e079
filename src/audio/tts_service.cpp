#include "audio/tts_service.h"

#include "audio/qt_speech_engine.h"
#include "domain/languages.h"
#include "platform/log.h"

namespace mnemara {

TtsService::TtsService(std::shared_ptr<SpeechEngine> engine, QObject *parent)
    : QObject(parent), engine_(std::move(engine)), platformEngineTried_(engine_ != nullptr)
{
}

SpeechEngine *TtsService::engine()
{
    if (!engine_ && !platformEngineTried_) {
        platformEngineTried_ = true;
        engine_ = QtSpeechEngine::create();
        if (!engine_)
            qCWarning(lcAudio) << "no speech engine on this system: speaking stays silent";
    }
    return engine_.get();
}

TtsService::~TtsService() = default;

void TtsService::speak(const QString &text, const QString &preferredLanguage, const QString &fallbackLanguage)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return;
    SpeechEngine *const engine = this->engine();
    if (!engine)
        return;
    const std::optional<QString> tag = speechTagFor(preferredLanguage, fallbackLanguage);
    // Each step runs even when the one before it failed.
    try {
        engine->stop();
    } catch (...) {
    }
    if (tag) {
        try {
            engine->setLanguage(*tag);
        } catch (...) {
        }
    }
    try {
        engine->say(trimmed);
    } catch (const std::exception &error) {
        qCWarning(lcAudio) << "speaking failed:" << error.what();
    } catch (...) {
        qCWarning(lcAudio) << "speaking failed";
    }
}

} // namespace mnemara
