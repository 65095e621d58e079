#pragma once

#include <QByteArray>
#include <QFile>

#include <cstring>

namespace mnemara::bench {

// A field of /proc/self/status in KiB ("VmRSS:" resident now, "VmHWM:" its peak); -1 when
// it cannot be read.
inline long statusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(std::strlen(field))).trimmed().split(' ').first().toLong();
    return -1;
}

// The peak resident memory starts again from what is resident now.
inline void resetPeakMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

} // namespace mnemara::bench
