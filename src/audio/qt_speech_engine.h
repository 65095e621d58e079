#pragma once

#include "audio/tts_service.h"

#include <QStringList>

#include <memory>

class QTextToSpeech;

namespace mnemara {

// SpeechEngine over Qt TextToSpeech, with the engine chosen per platform: the system's own
// on Windows and macOS; on Linux only flite, which speaks through the sound server without
// a daemon (the speech-dispatcher engine can block for ever inside its connect call when
// its daemon has no sound server, freezing the interface).
class QtSpeechEngine final : public SpeechEngine {
public:
    // The engines tried on this platform, in order.
    static QStringList preferredEngines();
    // The first preferred engine that is installed, or none.
    static std::unique_ptr<SpeechEngine> create();

    explicit QtSpeechEngine(const QString &engineName);
    ~QtSpeechEngine() override;

    void stop() override;
    void setLanguage(const QString &tag) override;
    void say(const QString &text) override;

private:
    std::unique_ptr<QTextToSpeech> speech_;
};

} // namespace mnemara
