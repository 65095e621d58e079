// mnemara-speech-probe: creates speech-dispatcher's engine and prints the locales its
// voices speak, one a line. The app runs it with a time-out before it creates that engine
// itself, because the engine can block for ever when its daemon cannot reach a sound
// server. Exit code 1 when the engine reports an error.
#include <QCoreApplication>
#include <QLocale>
#include <QTextToSpeech>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QTextToSpeech speech(QStringLiteral("speechd"));
    if (speech.state() == QTextToSpeech::Error)
        return 1;
    for (const QLocale &locale : speech.availableLocales())
        std::printf("%s\n", qPrintable(locale.name()));
    return 0;
}
