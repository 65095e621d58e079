#pragma once

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

namespace mnemara {

// A named seed colour the theme can be generated from.
struct SeedPreset {
    QString key;
    QRgb color;

    // "#RRGGBB" in upper case.
    QString hex() const;
    bool operator==(const SeedPreset &) const = default;

    // The presets in display order; the first is the default.
    static const QList<SeedPreset> &all();
    static const SeedPreset &defaultPreset() { return all().first(); }

    // None stays none; blanks give the empty text; "#rrggbb" (any case) gives it in upper
    // case; anything else gives none.
    static std::optional<QString> validateHex(const std::optional<QString> &text);
    // validateHex with none turned into the empty text.
    static QString normalizeHex(const std::optional<QString> &text);
    // The colour of a seed text; the empty text is the default preset's colour.
    static QColor colorFromHex(const std::optional<QString> &text);
    // The preset of a seed text: the default for the empty text, none for a custom colour.
    static std::optional<SeedPreset> fromHex(const std::optional<QString> &text);
};

} // namespace mnemara
