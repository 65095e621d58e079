#pragma once

#include "theme/color/hct.h"
#include "theme/color/tonal_palette.h"

#include <array>
#include <optional>
#include <string_view>

namespace mnemara::color {

// The colour roles of a Material 3 scheme, in the order they are listed and exported.
#define MNEMARA_COLOR_ROLES(X)                                                                                    \
    X(primary) X(onPrimary) X(primaryContainer) X(onPrimaryContainer) X(primaryFixed) X(primaryFixedDim)          \
    X(onPrimaryFixed) X(onPrimaryFixedVariant) X(secondary) X(onSecondary) X(secondaryContainer)                  \
    X(onSecondaryContainer) X(secondaryFixed) X(secondaryFixedDim) X(onSecondaryFixed) X(onSecondaryFixedVariant) \
    X(tertiary) X(onTertiary) X(tertiaryContainer) X(onTertiaryContainer) X(tertiaryFixed) X(tertiaryFixedDim)    \
    X(onTertiaryFixed) X(onTertiaryFixedVariant) X(error) X(onError) X(errorContainer) X(onErrorContainer)        \
    X(surface) X(onSurface) X(surfaceDim) X(surfaceBright) X(surfaceContainerLowest) X(surfaceContainerLow)       \
    X(surfaceContainer) X(surfaceContainerHigh) X(surfaceContainerHighest) X(onSurfaceVariant) X(outline)         \
    X(outlineVariant) X(shadow) X(scrim) X(inverseSurface) X(onInverseSurface) X(inversePrimary) X(surfaceTint)   \
    X(background) X(onBackground) X(surfaceVariant)

enum class Role {
#define MNEMARA_ROLE_ENUM(name) name,
    MNEMARA_COLOR_ROLES(MNEMARA_ROLE_ENUM)
#undef MNEMARA_ROLE_ENUM
};

inline constexpr std::array allRoles{
#define MNEMARA_ROLE_VALUE(name) Role::name,
    MNEMARA_COLOR_ROLES(MNEMARA_ROLE_VALUE)
#undef MNEMARA_ROLE_VALUE
};

std::string_view roleName(Role role);

enum class PaletteKind { primary, secondary, tertiary, neutral, neutralVariant, error };

// A seed colour's palettes, light or dark, at a contrast level from -1 to 1 (0 standard).
struct DynamicScheme {
    Hct sourceColor;
    bool isDark;
    double contrastLevel;
    TonalPalette primary, secondary, tertiary, neutral, neutralVariant, error;

    // The tonal-spot variant: calm, low-chroma palettes around the seed's hue.
    static DynamicScheme tonalSpot(const Hct &source, bool isDark, double contrastLevel);

    const TonalPalette &palette(PaletteKind kind) const;

    // The tone chosen for a role after its contrast and pairing constraints.
    double tone(Role role) const;
    Argb argb(Role role) const;
};

// Contrast ratios a role needs at contrast levels -1, 0, 0.5 and 1, interpolated between.
struct ContrastCurve {
    double low, normal, medium, high;
    double get(double contrastLevel) const;
};

} // namespace mnemara::color
