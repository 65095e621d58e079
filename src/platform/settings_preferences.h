#pragma once

#include "platform/preferences.h"

#include <QHash>
#include <QThreadPool>

namespace mnemara {

// Preferences kept in a QSettings file. The file is read once at construction; writes
// go to a single background thread in the order they were made.
class SettingsPreferences final : public Preferences {
public:
    // An empty path uses the usual per-user settings location of the application.
    explicit SettingsPreferences(QString filePath = {});
    ~SettingsPreferences() override;

    // Where the values are kept, and whether the file could be read.
    QString filePath() const { return filePath_; }
    bool loadedCleanly() const { return loadedCleanly_; }

    std::optional<QVariant> value(const QString &key) const override;
    QCoro::Task<> setValue(QString key, QVariant value) override;
    QCoro::Task<> remove(QString key) override;

private:
    QString filePath_;
    bool loadedCleanly_ = true;
    QHash<QString, QVariant> values_;
    QThreadPool writer_;
};

} // namespace mnemara
