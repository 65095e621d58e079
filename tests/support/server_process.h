#pragma once

#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <csignal>
#include <memory>

namespace mnemara::test {

// mnemara-server as its own process, on a free loopback port read from its first line.
// Killed when it goes out of scope still running.
struct ServerProcess {
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
    int port = 0;
    QString output;

    ServerProcess() = default;
    ServerProcess(const QString &program, const QStringList &arguments) { start(program, arguments); }
    ServerProcess(ServerProcess &&) = default;
    ~ServerProcess()
    {
        if (process && process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(5'000);
        }
    }

    // Starts it listening on 127.0.0.1:0; `port` stays 0 when it did not start serving.
    void start(const QString &program, QStringList arguments)
    {
        arguments << "--listen" << "127.0.0.1:0";
        process->start(program, arguments);
        static const QRegularExpression serving(QStringLiteral("serving http://127\\.0\\.0\\.1:(\\d+)/v1/\n"));
        if (printed(QStringLiteral("/v1/\n")))
            if (const auto match = serving.match(output); match.hasMatch())
                port = match.captured(1).toInt();
    }

    // Reads standard output until it holds `text` (or ten seconds pass).
    bool printed(const QString &text)
    {
        while (!output.contains(text)) {
            if (!process->waitForReadyRead(10'000))
                return false;
            output += QString::fromUtf8(process->readAllStandardOutput());
        }
        return true;
    }

    // SIGKILL: gone at once, as a crash or a lost machine.
    void kill()
    {
        ::kill(pid_t(process->processId()), SIGKILL);
        process->waitForFinished(10'000);
    }
};

} // namespace mnemara::test
