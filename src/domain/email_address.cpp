/*
 * Normalises an e-mail address and rejects text that fails the length, shape or character checks.
 */
#include "domain/email_address.h"

#include <QRegularExpression>

#include <algorithm>

namespace mnemara {

namespace {

bool unprintable(char32_t codePoint)
{
    switch (QChar::category(codePoint)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

} // namespace

std::optional<QString> normalizeEmail(const QString &text)
{
    static const QRegularExpression shape(QStringLiteral("^[^@\\s]+@[^@\\s.]+(\\.[^@\\s.]+)+$"));
    const QString email = text.trimmed().toLower();
    if (email.size() > 254 || !shape.match(email).hasMatch())
        return std::nullopt;
    // Judged by code point, so a valid surrogate pair is classed as the character it forms.
    const QList<uint> codePoints = email.toUcs4();
    if (std::any_of(codePoints.begin(), codePoints.end(), [](uint c) { return unprintable(char32_t(c)); }))
        return std::nullopt;
    return email;
}

} // namespace mnemara
