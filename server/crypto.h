#pragma once

#include <QByteArray>
#include <QString>

namespace mnemara::server {

// Random values from the operating system's generator.
QString randomToken(int bytes = 32);  // base64url without padding
QString randomDigits(int count);
QString randomUuid();

QString sha256Hex(const QString &text);
QString hmacHex(const QByteArray &key, const QString &message);

// Compares without stopping at the first difference, so timing reveals nothing.
bool constantTimeEquals(const QString &a, const QString &b);

// The secret the server signs with: read from the file, or made and written there (owner
// read/write only) when the file does not exist yet.
QByteArray loadOrCreateSecret(const QString &path);

} // namespace mnemara::server
