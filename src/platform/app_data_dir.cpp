/*
 * Supplies the application data folder, from the platform's standard location or a fixed path,
 * through one helper that creates it on each request.
 */
#include "platform/app_data_dir.h"

#include <QDir>
#include <QStandardPaths>

#include <stdexcept>

namespace mnemara {

namespace {

QString ensureFolder(const QString &path)
{
    if (path.isEmpty())
        throw std::runtime_error("the platform reports no application data folder");
    // mkpath also creates missing parents and succeeds when the folder already exists, so repeated
    // calls work.
    if (!QDir().mkpath(path))
        throw std::runtime_error("cannot create the application data folder " + path.toStdString());
    return path;
}

} // namespace

QString StandardAppDataDir::path() const
{
    return ensureFolder(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
}

QString FixedAppDataDir::path() const
{
    return ensureFolder(path_);
}

} // namespace mnemara
