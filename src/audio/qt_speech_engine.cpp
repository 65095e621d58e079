#include "audio/qt_speech_engine.h"

#include <QLocale>
#include <QTextToSpeech>

namespace mnemara {

QStringList QtSpeechEngine::preferredEngines()
{
#if defined(Q_OS_WIN)
    return {QStringLiteral("winrt"), QStringLiteral("sapi")};
#elif defined(Q_OS_MACOS)
    return {QStringLiteral("darwin")};
#else
    return {QStringLiteral("flite")};
#endif
}

std::unique_ptr<SpeechEngine> QtSpeechEngine::create()
{
    const QStringList available = QTextToSpeech::availableEngines();
    for (const QString &engine : preferredEngines())
        if (available.contains(engine))
            return std::make_unique<QtSpeechEngine>(engine);
    return nullptr;
}

QtSpeechEngine::QtSpeechEngine(const QString &engineName) : speech_(std::make_unique<QTextToSpeech>(engineName)) {}

QtSpeechEngine::~QtSpeechEngine() = default;

void QtSpeechEngine::stop()
{
    speech_->stop();
}

void QtSpeechEngine::setLanguage(const QString &tag)
{
    speech_->setLocale(QLocale(tag));
}

void QtSpeechEngine::say(const QString &text)
{
    speech_->say(text);
}

} // namespace mnemara
