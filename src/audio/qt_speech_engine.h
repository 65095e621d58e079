#pragma once

#include "audio/tts_service.h"

#include <QCoroTask>
#include <QLocale>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

class QTextToSpeech;

namespace mnemara {

// SpeechEngine over Qt TextToSpeech. On Windows and macOS the system's own engine. On
// Linux speech-dispatcher (espeak-ng voices for most languages) when it answers, and flite
// (English voices) as the last resort. speech-dispatcher's engine can block for ever inside
// its constructor when its daemon has no sound server, and no time-out can free that
// thread: it is made in this process only after a probe in a child process
// (`mnemara-speech-probe`, beside the executable) has answered in time.
class QtSpeechEngine final : public SpeechEngine {
public:
    // The probe program's name, and how long it may take.
    static constexpr const char *probeProgram = "mnemara-speech-probe";
    static constexpr std::chrono::milliseconds probeLimit{5000};

    // The engines of this platform that can speak, in the order of preference.
    static QCoro::Task<SpeechEngines> discover();
    // The locale names a probe program printed (one a line), or none when it failed, did
    // not finish within `limit` (it is killed), or printed none.
    static QCoro::Task<std::optional<QStringList>> probe(QString program, QStringList arguments,
                                                         std::chrono::milliseconds limit);

    explicit QtSpeechEngine(const QString &engineName);
    ~QtSpeechEngine() override;

    bool speaks(const QString &tag) const override;
    void stop() override;
    void setLanguage(const QString &tag) override;
    void say(const QString &text) override;

private:
    // The engine's locale for the language of `tag`: the same region if it has one, else
    // any of the language; none when no voice speaks it.
    std::optional<QLocale> voiceLocale(const QString &tag) const;

    std::unique_ptr<QTextToSpeech> speech_;
};

} // namespace mnemara
