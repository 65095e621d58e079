/*
 * Decides whether tokens may be sent to a URL: over https to any named host, over plain http only
 * to this machine.
 */
#include "config/transport_policy.h"

#include <QHostAddress>

namespace mnemara {

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress address;
    // Only literal addresses parse here. Names are not looked up, so one other than localhost
    // counts as remote even if it resolves to this machine.
    return address.setAddress(host) && address.isLoopback();
}

bool mayCarryCredentials(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return !url.host().isEmpty();
    return scheme == QLatin1String("http") && isLoopbackHost(url.host());
}

} // namespace mnemara
