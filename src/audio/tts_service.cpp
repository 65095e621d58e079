#include "audio/tts_service.h"

#include "audio/qt_speech_engine.h"
#include "domain/languages.h"

namespace mnemara {

TtsService::TtsService(std::unique_ptr<SpeechEngine> engine, QObject *parent)
    : QObject(parent), engine_(engine ? std::move(engine) : QtSpeechEngine::create())
{
}

TtsService::~TtsService() = default;

void TtsService::speak(const QString &text, const QString &preferredLanguage, const QString &fallbackLanguage)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || !engine_)
        return;
    const std::optional<QString> tag = speechTagFor(preferredLanguage, fallbackLanguage);
    // Each step runs even when the one before it failed.
    try {
        engine_->stop();
    } catch (...) {
    }
    if (tag) {
        try {
            engine_->setLanguage(*tag);
        } catch (...) {
        }
    }
    try {
        engine_->say(trimmed);
    } catch (...) {
    }
}

} // namespace mnemara
