#pragma once

#include <QString>

namespace mnemara {

// Where the per-user application data lives (the database file among it).
class AppDataDir {
public:
    virtual ~AppDataDir() = default;
    // The folder, created if missing; throws std::runtime_error when the platform has none.
    virtual QString path() const = 0;
};

// QStandardPaths::AppDataLocation, on every platform.
class StandardAppDataDir final : public AppDataDir {
public:
    QString path() const override;
};

// A fixed folder, for tests and for running against a throw-away profile.
class FixedAppDataDir final : public AppDataDir {
public:
    explicit FixedAppDataDir(QString path) : path_(std::move(path)) {}
    QString path() const override;

private:
    QString path_;
};

} // namespace mnemara
