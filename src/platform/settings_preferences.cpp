/*
 * Answers reads from a hash filled at construction and passes changes on to the file through a
 * one-thread pool. A change updates the hash on the caller's thread, then queues a job that opens
 * its own QSettings on the same path, so the two threads share neither the hash nor a QSettings
 * object.
 */
#include "platform/settings_preferences.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QSettings>
#include <QtConcurrent/QtConcurrentRun>

namespace mnemara {

SettingsPreferences::SettingsPreferences(QString filePath)
{
    // Always an INI file, also on Windows, so that the writer thread can open the same file by name.
    if (filePath.isEmpty()) {
        // This temporary object only works out the default file name.
        filePath = QSettings(QSettings::IniFormat, QSettings::UserScope, QCoreApplication::organizationName(),
                             QCoreApplication::applicationName())
                       .fileName();
    }
    filePath_ = filePath;
    QSettings settings(filePath_, QSettings::IniFormat);
    // A file that does not exist yet is no error to QSettings, so a first run loads cleanly with
    // no values.
    loadedCleanly_ = settings.status() == QSettings::NoError;
    for (const QString &key : settings.allKeys())
        values_.insert(key, settings.value(key));
    // One writer thread keeps writes in the order they were made.
    writer_.setMaxThreadCount(1);
}

SettingsPreferences::~SettingsPreferences()
{
    // Blocks until the queued jobs have run, so a change made just before shutdown is not dropped.
    writer_.waitForDone();
}

std::optional<QVariant> SettingsPreferences::value(const QString &key) const
{
    const auto it = values_.constFind(key);
    if (it == values_.constEnd())
        return std::nullopt;
    return *it;
}

QCoro::Task<> SettingsPreferences::setValue(QString key, QVariant value)
{
    values_.insert(key, value);
    // The job captures copies and not this, since it runs on the writer thread.
    auto saved = QtConcurrent::run(&writer_, [path = filePath_, key, value] {
        QSettings settings(path, QSettings::IniFormat);
        settings.setValue(key, value);
        settings.sync();
    });
    // Nothing follows the wait, so no member is touched if the store is destroyed meanwhile.
    co_await saved;
}

QCoro::Task<> SettingsPreferences::remove(QString key)
{
    values_.remove(key);
    auto saved = QtConcurrent::run(&writer_, [path = filePath_, key] {
        QSettings settings(path, QSettings::IniFormat);
        settings.remove(key);
        settings.sync();
    });
    co_await saved;
}

} // namespace mnemara
