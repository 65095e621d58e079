/*
 * Offers the built-in seed colours and converts between them and "#RRGGBB" text. Parsing goes
 * through validateHex, so lookups compare text that is already trimmed and in upper case.
 */
#include "theme/seed_presets.h"


#include <QRegularExpression>

namespace mnemara {

const QList<SeedPreset> &SeedPreset::all()
{
    static const QList<SeedPreset> presets{
        {QStringLiteral("brand"), 0xFF5B6CFF},  {QStringLiteral("teal"), 0xFF00696E},
        {QStringLiteral("forest"), 0xFF386A20}, {QStringLiteral("amber"), 0xFF8A5100},
        {QStringLiteral("crimson"), 0xFFB3261E}, {QStringLiteral("magenta"), 0xFF8E4585},
        {QStringLiteral("slate"), 0xFF4A6572},
    };
    return presets;
}

QString SeedPreset::hex() const
{
    // The mask drops alpha and the padding keeps leading zeros: 0xFF00696E becomes "#00696E".
    return QStringLiteral("#%1").arg(color & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper();
}

// Blank text gives an empty string, while missing or malformed text gives nullopt, so callers can
// tell the two apart. normalizeHex gives up that distinction.
std::optional<QString> SeedPreset::validateHex(const std::optional<QString> &text)
{
    static const QRegularExpression pattern(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty())
        return QString();
    if (!pattern.match(trimmed).hasMatch())
        return std::nullopt;
    return trimmed.toUpper();
}

QString SeedPreset::normalizeHex(const std::optional<QString> &text)
{
    return validateHex(text).value_or(QString());
}

QColor SeedPreset::colorFromHex(const std::optional<QString> &text)
{
    const QString hex = normalizeHex(text);
    if (hex.isEmpty())
        return QColor::fromRgb(defaultPreset().color);
    // Skips the "#" and sets full alpha; the text has passed the pattern, so the conversion cannot
    // fail.
    return QColor::fromRgb(QRgb(0xFF000000u | hex.mid(1).toUInt(nullptr, 16)));
}

std::optional<SeedPreset> SeedPreset::fromHex(const std::optional<QString> &text)
{
    const QString hex = normalizeHex(text);
    if (hex.isEmpty())
        return defaultPreset();
    for (const SeedPreset &preset : all())
        if (preset.hex() == hex)
            return preset;
    // Valid text that matches no preset ends here, whereas blank or invalid text has already
    // returned the default.
    return std::nullopt;
}

} // namespace mnemara
