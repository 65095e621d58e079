/*
 * Joins a system name, fixed on Windows and asked of Qt elsewhere, to the product version with one
 * space.
 */
#include "platform/platform_io.h"

#include <QSysInfo>

namespace mnemara {

QString deviceDescription()
{
#ifdef Q_OS_WIN
    const QString system = QStringLiteral("windows");
#else
    const QString system = QSysInfo::productType();
#endif
    return system + u' ' + QSysInfo::productVersion();
}

} // namespace mnemara
