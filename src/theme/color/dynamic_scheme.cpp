/*
 * Finds the tone of a colour role and takes the colour of that tone from the role's palette. Roles
 * with a delta pair are solved together with their partner, the others alone; both ways first ask
 * the scheme for the background's tone, so calls recurse along the chain of backgrounds, which
 * must not form a cycle. The contrast curve supplies the ratio for the scheme's level, and a tone
 * that misses it is replaced by one solved from the background. Nothing is cached, so each request
 * repeats the walk.
 */
#include "theme/color/dynamic_scheme.h"

#include "theme/color/contrast.h"
#include "theme/color/material_roles.h"

#include <algorithm>
#include <cmath>

namespace mnemara::color {

namespace {

double lerp(double start, double stop, double amount)
{
    return (1.0 - amount) * start + amount * stop;
}

// Rounds first, so 59.4 still counts as dark and 59.5 does not.
bool tonePrefersLightForeground(double tone)
{
    return std::round(tone) < 60.0;
}

// The tone that reaches the ratio against the background, on the side the background
// prefers (light text on darker backgrounds).
double foregroundTone(double bgTone, double ratio)
{
    const double lighterTone = contrast::lighterUnsafe(bgTone, ratio);
    const double darkerTone = contrast::darkerUnsafe(bgTone, ratio);
    const double lighterRatio = contrast::ratioOfTones(lighterTone, bgTone);
    const double darkerRatio = contrast::ratioOfTones(darkerTone, bgTone);
    if (tonePrefersLightForeground(bgTone)) {
        // When both sides miss the ratio by nearly the same amount, light is kept, so a tiny
        // difference does not flip the text to dark.
        const bool negligibleDifference =
            std::abs(lighterRatio - darkerRatio) < 0.1 && lighterRatio < ratio && darkerRatio < ratio;
        return lighterRatio >= ratio || lighterRatio >= darkerRatio || negligibleDifference ? lighterTone
                                                                                            : darkerTone;
    }
    // From tone 60 up, dark has first claim; light is taken only when dark misses the ratio and
    // also contrasts less.
    return darkerRatio >= ratio || darkerRatio >= lighterRatio ? darkerTone : lighterTone;
}

// Two roles that must keep `delta` tones apart (a container and its accent, a fixed
// colour and its dim form), solved together.
double pairedTone(const RoleSpec &spec, Role self, const DynamicScheme &scheme)
{
    // A paired role must have a background, and both roles of the pair a contrast curve, since
    // these are dereferenced directly.
    const ToneDeltaPair &pair = *spec.toneDeltaPair;
    const double bgTone = scheme.tone(*spec.background.resolve(scheme));
    // Nearer means closer to the background's tone. With polarity lighter, roleA is the nearer one
    // in a light scheme and the farther one in a dark scheme.
    const bool aIsNearer = pair.polarity == Polarity::nearer || (pair.polarity == Polarity::lighter && !scheme.isDark)
                           || (pair.polarity == Polarity::darker && scheme.isDark);
    const Role nearer = aIsNearer ? pair.roleA : pair.roleB;
    const Role farther = aIsNearer ? pair.roleB : pair.roleA;
    const RoleSpec &nearSpec = roleSpec(nearer);
    const RoleSpec &farSpec = roleSpec(farther);
    // The farther role is lighter in a dark scheme and darker in a light one. Multiplying a
    // difference by this sign makes it positive when the farther role lies on its proper side.
    const double expansionDir = scheme.isDark ? 1.0 : -1.0;
    const double delta = pair.delta;

    const double nContrast = nearSpec.contrastCurve->get(scheme.contrastLevel);
    const double fContrast = farSpec.contrastCurve->get(scheme.contrastLevel);
    // A tone that is good enough is not adjusted.
    const double nInitial = nearSpec.tone(scheme);
    double nTone = contrast::ratioOfTones(bgTone, nInitial) >= nContrast ? nInitial : foregroundTone(bgTone, nContrast);
    const double fInitial = farSpec.tone(scheme);
    double fTone = contrast::ratioOfTones(bgTone, fInitial) >= fContrast ? fInitial : foregroundTone(bgTone, fContrast);
    // At reduced contrast even tones that pass are solved again; otherwise a tone well above the
    // lowered ratio would stay there and contrast would not drop.
    if (scheme.contrastLevel < 0) {
        nTone = foregroundTone(bgTone, nContrast);
        fTone = foregroundTone(bgTone, fContrast);
    }

    // Light scheme, delta 10: tones 90 and 85 are only 5 apart, so the farther becomes 80. With
    // the nearer at 5, the farther stops at 0 and the nearer moves back to 10.
    if ((fTone - nTone) * expansionDir < delta) {
        // Move the farther one away; if that hits the end of the range, pull the nearer back.
        fTone = std::clamp(nTone + delta * expansionDir, 0.0, 100.0);
        if ((fTone - nTone) * expansionDir < delta)
            nTone = std::clamp(fTone - delta * expansionDir, 0.0, 100.0);
    }

    // Tones 50–59 give neither light nor dark text enough contrast: step out of them.
    auto moveBoth = [&] {
        // The max and min keep a farther tone that is already far enough away: in a dark scheme
        // with delta 10, tones 55 and 75 become 60 and 75, not 60 and 70.
        if (expansionDir > 0) {
            nTone = 60;
            fTone = std::max(fTone, nTone + delta * expansionDir);
        } else {
            nTone = 49;
            fTone = std::min(fTone, nTone + delta * expansionDir);
        }
    };
    if (50 <= nTone && nTone < 60) {
        moveBoth();
    } else if (50 <= fTone && fTone < 60) {
        if (pair.stayTogether)
            moveBoth();
        else
            fTone = expansionDir > 0 ? 60 : 49;
    }
    // Both tones are solved whichever role was asked for, so the two requests agree as long as
    // both specs name the same pair and background.
    return self == nearer ? nTone : fTone;
}

double singleTone(const RoleSpec &spec, const DynamicScheme &scheme)
{
    double answer = spec.tone(scheme);
    const auto background = spec.background.resolve(scheme);
    if (!background)
        return answer;
    const double bgTone = scheme.tone(*background);
    const double desiredRatio = spec.contrastCurve->get(scheme.contrastLevel);
    if (contrast::ratioOfTones(bgTone, answer) < desiredRatio)
        answer = foregroundTone(bgTone, desiredRatio);
    if (scheme.contrastLevel < 0)
        answer = foregroundTone(bgTone, desiredRatio);
    // A background in this gap goes down to 49 if that still reaches the ratio against what lies
    // beneath it, and otherwise up to 60.
    if (spec.isBackground && 50 <= answer && answer < 60)
        answer = contrast::ratioOfTones(49, bgTone) >= desiredRatio ? 49 : 60;

    const auto secondBackground = spec.secondBackground.resolve(scheme);
    if (!secondBackground)
        return answer;
    // Text over two backgrounds (a fixed colour and its dim form) must read on both.
    const double bgTone1 = bgTone;
    const double bgTone2 = scheme.tone(*secondBackground);
    const double upper = std::max(bgTone1, bgTone2);
    const double lower = std::min(bgTone1, bgTone2);
    if (contrast::ratioOfTones(upper, answer) >= desiredRatio && contrast::ratioOfTones(lower, answer) >= desiredRatio)
        return answer;
    // Each option is measured from the harder background: lighter text from the lighter one,
    // darker text from the darker one. Reaching the ratio there reaches it on the other too.
    const double lightOption = contrast::lighter(upper, desiredRatio);
    const double darkOption = contrast::darker(lower, desiredRatio);
    if (tonePrefersLightForeground(bgTone1) || tonePrefersLightForeground(bgTone2))
        return lightOption < 0 ? 100 : lightOption;
    // Both backgrounds prefer dark text here. A single reachable side is used; if both are
    // reachable dark wins, and if neither is, the result is 0.
    if ((lightOption != -1) != (darkOption != -1))
        return lightOption != -1 ? lightOption : darkOption;
    return darkOption < 0 ? 0 : darkOption;
}

} // namespace

// Linear between the four points and flat beyond the ends. A curve of 3, 4.5, 7, 11 gives 3.75 at
// level -0.5, 5.75 at 0.25 and 9 at 0.75.
double ContrastCurve::get(double level) const
{
    if (level <= -1.0)
        return low;
    if (level < 0.0)
        return lerp(low, normal, level + 1.0);
    if (level < 0.5)
        return lerp(normal, medium, level / 0.5);
    if (level < 1.0)
        return lerp(medium, high, (level - 0.5) / 0.5);
    return high;
}

DynamicScheme DynamicScheme::tonalSpot(const Hct &source, bool isDark, double contrastLevel)
{
    // Only the seed's hue shapes the palettes; its chroma and tone do not, and the error palette
    // ignores the seed. The values below must follow the member order of DynamicScheme.
    const double hue = source.hue();
    return DynamicScheme{source,
                         isDark,
                         contrastLevel,
                         TonalPalette(hue, 36.0),
                         TonalPalette(hue, 16.0),
                         TonalPalette(utils::sanitizeDegrees(hue + 60.0), 24.0),
                         TonalPalette(hue, 6.0),
                         TonalPalette(hue, 8.0),
                         TonalPalette(25.0, 84.0)};
}

const TonalPalette &DynamicScheme::palette(PaletteKind kind) const
{
    switch (kind) {
    case PaletteKind::primary: return primary;
    case PaletteKind::secondary: return secondary;
    case PaletteKind::tertiary: return tertiary;
    case PaletteKind::neutral: return neutral;
    case PaletteKind::neutralVariant: return neutralVariant;
    case PaletteKind::error: return error;
    }
    return neutral;
}

double DynamicScheme::tone(Role role) const
{
    const RoleSpec &spec = roleSpec(role);
    return spec.toneDeltaPair ? pairedTone(spec, role, *this) : singleTone(spec, *this);
}

Argb DynamicScheme::argb(Role role) const
{
    return palette(roleSpec(role).palette).tone(tone(role));
}

std::string_view roleName(Role role)
{
    // Built from the same list as the Role enum, so a role's value is its index here. The views
    // point at string literals and stay valid.
    static constexpr std::array names{
#define MNEMARA_ROLE_NAME(name) std::string_view(#name),
        MNEMARA_COLOR_ROLES(MNEMARA_ROLE_NAME)
#undef MNEMARA_ROLE_NAME
    };
    return names[std::size_t(role)];
}

} // namespace mnemara::color
