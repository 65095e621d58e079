#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace mnemara {

// Time stamps made on this device: UTC, ISO 8601, three fractional digits and "Z"
// (2024-05-01T09:30:00.000Z). QDateTime keeps milliseconds, so there is never a
// microsecond part to write.
QString formatTimestamp(const QDateTime &instant);

// Reads an ISO 8601 date-time with an offset or "Z"; none when it is not one.
std::optional<QDateTime> parseTimestamp(const QString &text);

} // namespace mnemara
