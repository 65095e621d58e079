#pragma once

#include <QString>
#include <QUuid>

namespace mnemara {

// New identifiers: random version-4 UUIDs in lower-case 36-character text. The store
// calls it from its worker thread, one call at a time.
class UuidSource {
public:
    virtual ~UuidSource() = default;
    virtual QString next() = 0;
};

class RandomUuidSource final : public UuidSource {
public:
    QString next() override { return QUuid::createUuid().toString(QUuid::WithoutBraces); }
};

} // namespace mnemara
