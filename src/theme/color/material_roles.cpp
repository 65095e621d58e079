/*
 * Holds the rules by which each colour role gets its tone: palette, starting tone for light and
 * dark, backdrop, contrast curve and tone pairing. buildTable fills one table, using family
 * helpers for roles that are built alike and single entries for the rest, and roleSpec hands out
 * rows from it. The table is indexed by the numeric value of Role, so those values must run from 0
 * to below the size of allRoles. No colour is computed here; a backdrop becomes a concrete role
 * only when resolve is given a scheme.
 */
#include "theme/color/material_roles.h"

namespace mnemara::color {

namespace {

using Scheme = const DynamicScheme &;
using P = PaletteKind;
using ToneFn = double (*)(Scheme);

// The role stored beside this kind keeps its default and is ignored by resolve.
constexpr Backdrop highestSurface{Backdrop::highestSurface};

constexpr Backdrop on(Role role)
{
    return {Backdrop::role, role};
}

// Light tone, dark tone.
#define TONE(light, dark) [](Scheme s) { return s.isDark ? double(dark) : double(light); }
#define CURVE(low, normal, medium, high) ContrastCurve{low, normal, medium, high}

// Contrast wanted against the backdrop at low, normal, medium and high contrast. An accent asks
// for 4.5 at the normal level and 7 from medium upwards.
constexpr ContrastCurve accentCurve{3, 4.5, 7, 7};
constexpr ContrastCurve onAccentCurve{4.5, 7, 11, 21};
// A ratio of 1 is met by any two tones, so containers need not stand out from the surface until
// the contrast level rises above normal.
constexpr ContrastCurve containerCurve{1, 1, 3, 4.5};
constexpr ContrastCurve onContainerCurve{3, 4.5, 7, 11};

using Table = std::array<RoleSpec, allRoles.size()>;

// Replaces the whole row. A role that is never set keeps a null tone function from the table's
// zero initialisation, so a new Role needs an entry in buildTable before its tone is asked for.
void set(Table &t, Role role, RoleSpec spec)
{
    t[std::size_t(role)] = spec;
}

// An accent, the text on it, its container and the text on that: primary, secondary,
// tertiary and error are built alike. The container sits nearer the surface than the
// accent, ten tones apart.
void accentFamily(Table &t, P palette, Role accent, Role onAccent, Role container, Role onContainer)
{
    // The same pair goes into both rows, so the link can be found from either role. The container
    // is roleA and the accent roleB, and that order gives the polarity its meaning.
    const ToneDeltaPair pair{container, accent, 10, Polarity::nearer, false};
    set(t, accent, {palette, TONE(40, 80), true, highestSurface, {}, accentCurve, pair});
    set(t, onAccent, {palette, TONE(100, 20), false, on(accent), {}, onAccentCurve});
    set(t, container, {palette, TONE(90, 30), true, highestSurface, {}, containerCurve, pair});
    set(t, onContainer, {palette, TONE(30, 90), false, on(container), {}, onContainerCurve});
}

// Fixed colours keep their tones in light and dark; the text on them reads on both the
// fixed colour and its dim form.
void fixedFamily(Table &t, P palette, Role fixed, Role fixedDim, Role onFixed, Role onFixedVariant)
{
    // The starting tones 90 and 80 already satisfy the ten-tone gap. Unlike the accent pair, this
    // one sets stayTogether, so the two leave the 50–59 zone together.
    const ToneDeltaPair pair{fixed, fixedDim, 10, Polarity::lighter, true};
    set(t, fixed, {palette, TONE(90, 90), true, highestSurface, {}, containerCurve, pair});
    set(t, fixedDim, {palette, TONE(80, 80), true, highestSurface, {}, containerCurve, pair});
    set(t, onFixed, {palette, TONE(10, 10), false, on(fixedDim), on(fixed), onAccentCurve});
    set(t, onFixedVariant, {palette, TONE(30, 30), false, on(fixedDim), on(fixed), onContainerCurve});
}

// A surface whose tone depends on the contrast level.
template <int darkLow, int darkMid, int darkHigh, int lightLow, int lightMid, int lightHigh>
double surfaceTone(Scheme s)
{
    // The first value fills both the low and the normal slot, so a surface changes only above
    // normal contrast. With dark values 17, 21, 25 the tone is 17 up to normal, 21 at medium and
    // 25 at high. The numbers are template arguments because RoleSpec::tone is a plain function
    // pointer and cannot carry captured values.
    return s.isDark ? ContrastCurve{darkLow, darkLow, darkMid, darkHigh}.get(s.contrastLevel)
                    : ContrastCurve{lightLow, lightLow, lightMid, lightHigh}.get(s.contrastLevel);
}

Table buildTable()
{
    Table t{};
    accentFamily(t, P::primary, Role::primary, Role::onPrimary, Role::primaryContainer, Role::onPrimaryContainer);
    fixedFamily(t, P::primary, Role::primaryFixed, Role::primaryFixedDim, Role::onPrimaryFixed,
                Role::onPrimaryFixedVariant);
    accentFamily(t, P::secondary, Role::secondary, Role::onSecondary, Role::secondaryContainer,
                 Role::onSecondaryContainer);
    fixedFamily(t, P::secondary, Role::secondaryFixed, Role::secondaryFixedDim, Role::onSecondaryFixed,
                Role::onSecondaryFixedVariant);
    accentFamily(t, P::tertiary, Role::tertiary, Role::onTertiary, Role::tertiaryContainer,
                 Role::onTertiaryContainer);
    fixedFamily(t, P::tertiary, Role::tertiaryFixed, Role::tertiaryFixedDim, Role::onTertiaryFixed,
                Role::onTertiaryFixedVariant);
    // Error has no fixed family. In the single rows that follow, surfaces carry no contrast curve,
    // as they are what other roles are measured against, and shadow and scrim are tone 0 in light
    // and dark alike.
    accentFamily(t, P::error, Role::error, Role::onError, Role::errorContainer, Role::onErrorContainer);

    set(t, Role::surface, {P::neutral, TONE(98, 6), true});
    set(t, Role::onSurface, {P::neutral, TONE(10, 90), false, highestSurface, {}, CURVE(4.5, 7, 11, 21)});
    set(t, Role::surfaceDim, {P::neutral, &surfaceTone<6, 6, 6, 87, 80, 75>, true});
    set(t, Role::surfaceBright, {P::neutral, &surfaceTone<24, 29, 34, 98, 98, 98>, true});
    set(t, Role::surfaceContainerLowest, {P::neutral, &surfaceTone<4, 2, 0, 100, 100, 100>, true});
    set(t, Role::surfaceContainerLow, {P::neutral, &surfaceTone<10, 11, 12, 96, 96, 95>, true});
    set(t, Role::surfaceContainer, {P::neutral, &surfaceTone<12, 16, 20, 94, 92, 90>, true});
    set(t, Role::surfaceContainerHigh, {P::neutral, &surfaceTone<17, 21, 25, 92, 88, 85>, true});
    set(t, Role::surfaceContainerHighest, {P::neutral, &surfaceTone<22, 26, 30, 90, 84, 80>, true});
    set(t, Role::onSurfaceVariant, {P::neutralVariant, TONE(30, 80), false, highestSurface, {}, CURVE(3, 4.5, 7, 11)});
    set(t, Role::outline, {P::neutralVariant, TONE(50, 60), false, highestSurface, {}, CURVE(1.5, 3, 4.5, 7)});
    set(t, Role::outlineVariant, {P::neutralVariant, TONE(80, 30), false, highestSurface, {}, CURVE(1, 1, 3, 4.5)});
    set(t, Role::shadow, {P::neutral, TONE(0, 0)});
    set(t, Role::scrim, {P::neutral, TONE(0, 0)});
    set(t, Role::inverseSurface, {P::neutral, TONE(20, 90)});
    set(t, Role::onInverseSurface, {P::neutral, TONE(95, 20), false, on(Role::inverseSurface), {}, CURVE(4.5, 7, 11, 21)});
    set(t, Role::inversePrimary, {P::primary, TONE(80, 40), false, on(Role::inverseSurface), {}, CURVE(3, 4.5, 7, 7)});
    set(t, Role::surfaceTint, {P::primary, TONE(40, 80), true});

    set(t, Role::background, {P::neutral, TONE(98, 6), true});
    set(t, Role::onBackground, {P::neutral, TONE(10, 90), false, on(Role::background), {}, CURVE(3, 3, 4.5, 7)});
    set(t, Role::surfaceVariant, {P::neutralVariant, TONE(90, 30), true});
    return t;
}

#undef TONE
#undef CURVE

} // namespace

std::optional<Role> Backdrop::resolve(const DynamicScheme &scheme) const
{
    switch (kind) {
    case none: return std::nullopt;
    case role: return of;
    case highestSurface: return scheme.isDark ? Role::surfaceBright : Role::surfaceDim;
    }
    // Reached only if kind holds a value outside the enumerators; it then counts as no backdrop.
    return std::nullopt;
}

const RoleSpec &roleSpec(Role role)
{
    // Built on the first call, with initialisation that C++ makes thread-safe. The table is never
    // changed afterwards, so returned references stay valid until the program's statics are
    // destroyed.
    static const Table table = buildTable();
    return table[std::size_t(role)];
}

} // namespace mnemara::color
