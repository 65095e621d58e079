#pragma once

#include <QUrl>

namespace mnemara {

// True for localhost, 127.0.0.0/8 and ::1.
bool isLoopbackHost(const QString &host);

// Bearer and refresh tokens may only travel over HTTPS, or over plain HTTP to this very
// machine (a local development server). Any other scheme or host is refused.
bool mayCarryCredentials(const QUrl &url);

} // namespace mnemara
