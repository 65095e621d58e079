#pragma once

#include <QDateTime>

namespace mnemara {

// The present time, injected so that tests decide what "now" is.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime nowUtc() const = 0;
};

class SystemClock final : public Clock {
public:
    QDateTime nowUtc() const override { return QDateTime::currentDateTimeUtc(); }
};

} // namespace mnemara
