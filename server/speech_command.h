#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace mnemara::server {

// Runs a speech program with an espeak-ng style command line:
//   PROGRAM [-v VOICE] -w OUTPUT.wav -f TEXT_FILE
// The text goes through a file, never through the command line, and no shell is involved.
// Returns none on success, or what went wrong.
std::optional<QString> runSpeechCommand(const QString &program, const QString &voice, const QString &text,
                                        const QString &outputPath, int timeoutMs);

// The voices to try for a language tag, most specific first, ending with the default ("").
QStringList speechVoicesFor(const QString &languageTag);

} // namespace mnemara::server
