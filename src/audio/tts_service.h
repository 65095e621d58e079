#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace mnemara {

// The platform's speech engine, as the service uses it. Implementations swallow their own
// failures.
class SpeechEngine {
public:
    virtual ~SpeechEngine() = default;
    virtual void stop() = 0;
    // A BCP 47 tag such as "es-ES".
    virtual void setLanguage(const QString &tag) = 0;
    virtual void say(const QString &text) = 0;
};

// Reads card texts aloud in the deck's language. Never fails: without a usable engine it
// stays silent.
class TtsService : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("provided by the application root")

public:
    // Without an engine given, the platform's engine (see QtSpeechEngine::create), made on
    // the first `speak`: a start-up that never speaks never loads a speech back end.
    explicit TtsService(std::shared_ptr<SpeechEngine> engine = nullptr, QObject *parent = nullptr);
    ~TtsService() override;

    // `preferredLanguage` is the deck's language (may be empty), `fallbackLanguage` the
    // interface language code.
    Q_INVOKABLE void speak(const QString &text, const QString &preferredLanguage, const QString &fallbackLanguage);

private:
    SpeechEngine *engine();

    std::shared_ptr<SpeechEngine> engine_;
    bool platformEngineTried_ = false;
};

} // namespace mnemara
