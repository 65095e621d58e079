#pragma once

#include <QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace mnemara {

// A speech engine of the platform, as the service uses it. Implementations swallow their
// own failures.
class SpeechEngine {
public:
    virtual ~SpeechEngine() = default;
    // Whether one of the engine's voices speaks the language of a BCP 47 tag ("es-ES":
    // Spanish, whatever the region).
    virtual bool speaks(const QString &tag) const = 0;
    virtual void stop() = 0;
    virtual void setLanguage(const QString &tag) = 0;
    virtual void say(const QString &text) = 0;
};

using SpeechEngines = std::vector<std::shared_ptr<SpeechEngine>>;

// Reads card texts aloud in the deck's language with the first engine that has a voice for
// it. A text is never read by a voice of another language: when no engine speaks the
// language, `noVoice` names it instead. Speaking never fails otherwise.
class TtsService : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("provided by the application root")

public:
    // The engines in the order of preference, found once, when first needed (finding them
    // may take a while: the platform's are tried in a child process first).
    using EngineSource = std::function<QCoro::Task<SpeechEngines>()>;

    // Without a source, the platform's engines (QtSpeechEngine::discover).
    explicit TtsService(EngineSource source = {}, QObject *parent = nullptr);
    // These engines, at once.
    static EngineSource fixed(SpeechEngines engines);
    ~TtsService() override;

    // `preferredLanguage` is the deck's language (may be empty), `fallbackLanguage` the
    // interface language code. While the engines are being found, only the latest request
    // waits for them.
    Q_INVOKABLE void speak(const QString &text, const QString &preferredLanguage, const QString &fallbackLanguage);

Q_SIGNALS:
    // No engine has a voice for the language of `tag` (also when there is no engine).
    void noVoice(const QString &tag);

private:
    struct Request {
        QString text;
        // Empty without any language.
        QString tag;
    };
    QCoro::Task<> _findEngines();
    void _speakNow(const Request &request);

    EngineSource source_;
    std::optional<SpeechEngines> engines_;
    std::optional<Request> waiting_;
    bool finding_ = false;
};

} // namespace mnemara
