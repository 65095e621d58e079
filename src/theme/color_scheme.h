#pragma once

#include "theme/color/dynamic_scheme.h"

#include <QColor>

#include <array>

namespace mnemara {

// The colours of every role of one generated scheme.
struct ColorScheme {
    bool dark = false;
    std::array<QColor, color::allRoles.size()> colors;

    QColor color(color::Role role) const { return colors[std::size_t(role)]; }
};

// The Material 3 tonal-spot scheme of a seed, light or dark, at a contrast level
// (0.0 standard, 0.5 medium, 1.0 high).
ColorScheme generateScheme(const QColor &seed, bool dark, double contrastLevel);

// The standard-contrast scheme a seed would give, for painting the seed picker's swatches.
// Kept for the life of the process, keyed by colour and brightness (a handful of entries).
const ColorScheme &swatchScheme(const QColor &seed, bool dark);

} // namespace mnemara
