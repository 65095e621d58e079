/*
 * Keeps the server's folder and files accessible to their owner alone, and turns a failed step
 * into an exception. Creation is followed by an explicit chmod, because a mode given at creation
 * changes nothing on what already exists.
 */
#include "private_files.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace mnemara::server {

namespace {

// Reads errno, so it has to be called straight after the call that failed.
[[noreturn]] void fail(const char *what, const QString &path)
{
    throw std::runtime_error(std::string("cannot ") + what + ' ' + path.toStdString() + ": " + std::strerror(errno));
}

} // namespace

void makePrivateFolder(const QString &path)
{
    if (!QDir().mkpath(path))
        fail("create", path);
    if (::chmod(QFile::encodeName(path).constData(), S_IRWXU) != 0)
        fail("restrict", path);
}

void makePrivateFile(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    if (::chmod(name.constData(), S_IRUSR | S_IWUSR) != 0 && errno != ENOENT)
        fail("restrict", path);
}

void createPrivateFile(const QString &path)
{
    // Without O_TRUNC an existing file keeps its content.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0)
        fail("create", path);
    ::close(fd);
    makePrivateFile(path);
}

void restrictProcessUmask()
{
    ::umask(S_IRWXG | S_IRWXO);
}

} // namespace mnemara::server
