#pragma once

#include <QString>

#include <stdexcept>

namespace mnemara {

// An edit aimed at a deck or card that is no longer stored (deleted meanwhile by another
// page, or by a sync that brought the server's deletion).
class RecordGone : public std::runtime_error {
public:
    explicit RecordGone(const QString &entityType)
        : std::runtime_error("the " + entityType.toStdString() + " is no longer stored"), entityType_(entityType)
    {
    }
    const QString &entityType() const { return entityType_; }

private:
    QString entityType_;
};

} // namespace mnemara
