#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QVariant>

#include <optional>

namespace mnemara {

// The key-value preferences store. Everything is read into memory when the store is
// created, so reads are synchronous; writes update memory at once and reach the disk
// without blocking the caller (the returned task finishes when the value is saved).
class Preferences {
public:
    virtual ~Preferences() = default;

    virtual std::optional<QVariant> value(const QString &key) const = 0;
    virtual QCoro::Task<> setValue(QString key, QVariant value) = 0;
    virtual QCoro::Task<> remove(QString key) = 0;

    // Typed reads: none when the key is absent or holds another kind of value.
    std::optional<QString> string(const QString &key) const;
    std::optional<bool> boolean(const QString &key) const;
};

} // namespace mnemara
