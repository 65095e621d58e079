/*
 * Reads the Windows accent colour by running the reg command and picking the value out of its
 * printed text. systemAccentReader chooses the reader at compile time; the Windows one awaits the
 * process instead of blocking while it starts and runs, then hands the output to
 * accentFromRegOutput. A failed start, a timeout, a bad exit and unmatched text all end in none.
 */
#include "theme/system_accent.h"

#include <QCoroProcess>
#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>

#include <chrono>

namespace mnemara {

std::optional<QColor> accentFromRegOutput(const QString &output)
{
    static const QRegularExpression pattern(QStringLiteral(R"(AccentColor\s+REG_DWORD\s+0x([0-9a-fA-F]{1,8}))"));
    const QRegularExpressionMatch match = pattern.match(output);
    if (!match.hasMatch())
        return std::nullopt;
    const quint32 v = match.captured(1).toUInt(nullptr, 16);
    // With 0xffd47800 the low byte 0x00 gives red 0, 0x78 gives green 120 and 0xd4 gives blue 212.
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

QCoro::Task<std::optional<QColor>> RegistryAccentReader::read()
{
    QProcess process;
    process.setProgram(QStringLiteral("reg"));
    process.setArguments({QStringLiteral("query"), QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\DWM"),
                          QStringLiteral("/v"), QStringLiteral("AccentColor")});
    // Three seconds in all, for starting and finishing.
    QDeadlineTimer deadline(3000);
    process.start();
    auto started = qCoro(process).waitForStarted(std::chrono::milliseconds(deadline.remainingTime()));
    if (!co_await started)
        co_return std::nullopt;
    // Only what the start left of the three seconds: after 400 ms, 2600 ms remain.
    auto finished = qCoro(process).waitForFinished(std::chrono::milliseconds(deadline.remainingTime()));
    if (!co_await finished) {
        process.kill();
        // Blocks for up to 100 ms so that the killed process can end before its QProcess is
        // destroyed.
        process.waitForFinished(100);
        co_return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        co_return std::nullopt;
    co_return accentFromRegOutput(QString::fromLocal8Bit(process.readAllStandardOutput()));
}

std::shared_ptr<AccentReader> systemAccentReader()
{
#ifdef Q_OS_WIN
    return std::make_shared<RegistryAccentReader>();
#else
    return std::make_shared<NoAccentReader>();
#endif
}

} // namespace mnemara
