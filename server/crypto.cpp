/*
 * Makes random tokens, digits and ids, hashes text to hex, compares secrets and keeps the server's
 * signing secret in a file. Text is hashed and compared as its UTF-8 bytes. randomBytes feeds both
 * randomToken and loadOrCreateSecret.
 */
#include "crypto.h"

#include <QCryptographicHash>
#include <QFile>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QUuid>

#include <stdexcept>

namespace mnemara::server {

namespace {

QByteArray randomBytes(int count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    auto *generator = QRandomGenerator::system();
    for (char &byte : bytes)
        byte = char(generator->bounded(256));
    return bytes;
}

} // namespace

// The default 32 bytes give 43 characters: 44 in base64 less one padding sign.
QString randomToken(int bytes)
{
    return QString::fromLatin1(
        randomBytes(bytes).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString randomDigits(int count)
{
    QString digits;
    for (int i = 0; i < count; ++i)
        digits.append(QChar(u'0' + QRandomGenerator::system()->bounded(10)));
    return digits;
}

QString randomUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString sha256Hex(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString hmacHex(const QByteArray &key, const QString &message)
{
    return QString::fromLatin1(
        QMessageAuthenticationCode::hash(message.toUtf8(), key, QCryptographicHash::Sha256).toHex());
}

bool constantTimeEquals(const QString &a, const QString &b)
{
    const QByteArray left = a.toUtf8();
    const QByteArray right = b.toUtf8();
    // The loop below indexes both arrays with one counter, so it needs equal sizes.
    if (left.size() != right.size())
        return false;
    unsigned char difference = 0;
    // Bits that differ stay set through the OR, so 0 at the end means that every byte matched.
    for (qsizetype i = 0; i < left.size(); ++i)
        difference |= static_cast<unsigned char>(left[i] ^ right[i]);
    return difference == 0;
}

QByteArray loadOrCreateSecret(const QString &path)
{
    QFile file(path);
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot read " + path.toStdString());
        const QByteArray secret = file.readAll();
        if (secret.size() < 32)
            throw std::runtime_error(path.toStdString() + " holds no usable secret");
        return secret;
    }
    // Hex turns the 32 random bytes into 64 characters of plain text, above the minimum of 32
    // checked when reading.
    const QByteArray secret = randomBytes(32).toHex();
    // NewOnly fails if the file has appeared since the check above, so a secret another process
    // just made is not overwritten. Permissions are set before the secret is written.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)
        || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || file.write(secret) != secret.size() || !file.flush())
        throw std::runtime_error("cannot write " + path.toStdString());
    return secret;
}

} // namespace mnemara::server
