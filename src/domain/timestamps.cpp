/*
 * Writes and reads time stamps, in UTC on both sides.
 */
#include "domain/timestamps.h"

namespace mnemara {

QString formatTimestamp(const QDateTime &instant)
{
    return instant.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + u'Z';
}

std::optional<QDateTime> parseTimestamp(const QString &text)
{
    const QDateTime parsed = QDateTime::fromString(text.trimmed(), Qt::ISODateWithMs);
    // Text without an offset parses as local time, so its instant would depend on the device's
    // zone.
    if (!parsed.isValid() || parsed.timeSpec() == Qt::LocalTime)
        return std::nullopt;
    return parsed.toUTC();
}

} // namespace mnemara
