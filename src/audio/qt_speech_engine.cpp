/*
 * Finds the platform's text-to-speech engines and wraps each in a QTextToSpeech. discover()
 * chooses among the engine names Qt lists; off Windows and macOS, speechd is added only after
 * probe() has run the helper program and read at least one locale from it. A built engine matches
 * language tags to its locales through voiceLocale(), which both speaks() and setLanguage() use,
 * so the two agree on what can be spoken.
 */
#include "audio/qt_speech_engine.h"

#include "platform/log.h"

#include <QCoreApplication>
#include <QCoroProcess>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QTextToSpeech>

namespace mnemara {

namespace {

// Whether the probe beside the executable made speech-dispatcher's engine and listed its
// voices in time; says why not when it did not.
QCoro::Task<bool> speechDispatcherAnswers()
{
    const QString prober =
        QDir(QCoreApplication::applicationDirPath()).filePath(QLatin1String(QtSpeechEngine::probeProgram));
    // A missing probe counts as no answer: making the engine untested could block this process for
    // good.
    if (!QFileInfo(prober).isExecutable()) {
        qCWarning(lcAudio) << "speech-dispatcher not tried: its probe is missing at" << prober;
        co_return false;
    }
    auto probing = QtSpeechEngine::probe(prober, {}, QtSpeechEngine::probeLimit);
    const std::optional<QStringList> voices = co_await probing;
    const bool answered = voices.has_value();
    if (!answered)
        qCWarning(lcAudio) << "speech-dispatcher did not answer its probe: not used";
    co_return answered;
}

} // namespace

QCoro::Task<SpeechEngines> QtSpeechEngine::discover()
{
    const QStringList available = QTextToSpeech::availableEngines();
    SpeechEngines engines;
#if defined(Q_OS_WIN)
    // The names are in order of preference and the break stops at the first one listed, so sapi is
    // used only where winrt is absent.
    for (const char *name : {"winrt", "sapi"})
        if (available.contains(QLatin1String(name))) {
            engines.push_back(std::make_shared<QtSpeechEngine>(QLatin1String(name)));
            break;
        }
#elif defined(Q_OS_MACOS)
    if (available.contains(QLatin1String("darwin")))
        engines.push_back(std::make_shared<QtSpeechEngine>(QStringLiteral("darwin")));
#else
    // The order of insertion is the order of preference: with both usable the list is speechd,
    // flite; when the probe gets no answer it is flite alone.
    if (available.contains(QLatin1String("speechd"))) {
        auto probing = speechDispatcherAnswers();
        if (co_await probing)
            engines.push_back(std::make_shared<QtSpeechEngine>(QStringLiteral("speechd")));
    }
    if (available.contains(QLatin1String("flite")))
        engines.push_back(std::make_shared<QtSpeechEngine>(QStringLiteral("flite")));
#endif
    co_return engines;
}

QCoro::Task<std::optional<QStringList>> QtSpeechEngine::probe(QString program, QStringList arguments,
                                                              std::chrono::milliseconds limit)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    // Messages on standard error are discarded; only standard output is read as locale names.
    process.setStandardErrorFile(QProcess::nullDevice());
    auto starting = qCoro(process).start();
    const bool started = co_await starting;
    if (!started)
        co_return std::nullopt;
    auto finishing = qCoro(process).waitForFinished(limit);
    const bool finished = co_await finishing;
    if (!finished) {
        // Unlike the awaits above, this wait blocks the thread, for a second at most. It gives the
        // killed child time to end before `process` is destroyed.
        process.kill();
        process.waitForFinished(1000);
        co_return std::nullopt;
    }
    // The exit code means something only after a normal exit, so the status is tested first.
    // Locales printed before a crash are dropped with the rest.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        co_return std::nullopt;
    QStringList locales;
    // The output "en_US\nde_DE\n" splits into "en_US", "de_DE" and an empty tail, which is
    // skipped; trimming also removes a carriage return before the line feed.
    for (const QString &line : QString::fromUtf8(process.readAllStandardOutput()).split(u'\n'))
        if (!line.trimmed().isEmpty())
            locales << line.trimmed();
    if (locales.isEmpty())
        co_return std::nullopt;
    co_return locales;
}

QtSpeechEngine::QtSpeechEngine(const QString &engineName) : speech_(std::make_unique<QTextToSpeech>(engineName)) {}

QtSpeechEngine::~QtSpeechEngine() = default;

std::optional<QLocale> QtSpeechEngine::voiceLocale(const QString &tag) const
{
    const QLocale wanted(tag);
    const QList<QLocale> locales = speech_->availableLocales();
    // The exact region is searched through the whole list first. For "es-MX" with es_ES and es_MX
    // available, a single pass by language would stop at es_ES; this one goes on to es_MX.
    for (const QLocale &locale : locales)
        if (locale.language() == wanted.language() && locale.territory() == wanted.territory())
            return locale;
    // Reached only without an exact match: "es-MX" with only es_ES available gives es_ES, the
    // first locale of that language in the engine's own order.
    for (const QLocale &locale : locales)
        if (locale.language() == wanted.language())
            return locale;
    return std::nullopt;
}

bool QtSpeechEngine::speaks(const QString &tag) const
{
    return voiceLocale(tag).has_value();
}

void QtSpeechEngine::stop()
{
    speech_->stop();
}

// When no voice matches, the engine's locale is left as it was, so callers ask speaks() first.
void QtSpeechEngine::setLanguage(const QString &tag)
{
    // The region the engine has: Spanish from Mexico reads with a Spanish voice of Spain.
    if (const std::optional<QLocale> locale = voiceLocale(tag))
        speech_->setLocale(*locale);
}

void QtSpeechEngine::say(const QString &text)
{
    speech_->say(text);
}

} // namespace mnemara
