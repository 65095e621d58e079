#include "speech_command.h"

#include <QFile>
#include <QTemporaryFile>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char **environ;

namespace mnemara::server {

namespace {

std::optional<QString> spawnAndWait(const QStringList &arguments, int timeoutMs)
{
    std::vector<QByteArray> storage;
    for (const QString &argument : arguments)
        storage.push_back(argument.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &argument : storage)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return QStringLiteral("cannot start %1").arg(arguments.first());

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        if (done < 0)
            return QStringLiteral("lost the speech process");
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return QStringLiteral("speech timed out");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return QStringLiteral("speech command failed");
    return std::nullopt;
}

} // namespace

std::optional<QString> runSpeechCommand(const QString &program, const QString &voice, const QString &text,
                                        const QString &outputPath, int timeoutMs)
{
    QTemporaryFile textFile;
    if (!textFile.open() || textFile.write(text.toUtf8()) < 0 || !textFile.flush())
        return QStringLiteral("cannot write the text file");
    QStringList arguments{program};
    if (!voice.isEmpty())
        arguments << QStringLiteral("-v") << voice;
    arguments << QStringLiteral("-w") << outputPath << QStringLiteral("-f") << textFile.fileName();
    if (auto failure = spawnAndWait(arguments, timeoutMs))
        return failure;
    if (QFile(outputPath).size() == 0)
        return QStringLiteral("speech command wrote no audio");
    return std::nullopt;
}

QStringList speechVoicesFor(const QString &languageTag)
{
    QStringList voices;
    const QString tag = languageTag.trimmed().toLower();
    if (!tag.isEmpty()) {
        voices << tag;
        const QString primary = tag.section(u'-', 0, 0);
        if (primary != tag)
            voices << primary;
    }
    voices << QString();
    return voices;
}

} // namespace mnemara::server
