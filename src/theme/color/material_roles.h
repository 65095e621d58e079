#pragma once

#include "theme/color/dynamic_scheme.h"

#include <optional>

namespace mnemara::color {

enum class Polarity { nearer, lighter, darker };

// roleA and roleB keep at least `delta` tones apart; with `stayTogether` both leave the
// 50–59 zone when one lands in it.
struct ToneDeltaPair {
    Role roleA;
    Role roleB;
    double delta;
    Polarity polarity;
    bool stayTogether;
};

// What a role must stand out from: nothing, a given role, or the highest surface (the
// brightest surface in dark schemes, the dimmest in light ones).
struct Backdrop {
    enum Kind { none, role, highestSurface } kind = none;
    Role of = Role::surface;

    std::optional<Role> resolve(const DynamicScheme &scheme) const;
};

// How one role is chosen: its palette, its starting tone, the background(s) it must stand
// out from and by how much, and the role it is paired with.
struct RoleSpec {
    PaletteKind palette;
    double (*tone)(const DynamicScheme &);
    bool isBackground = false;
    Backdrop background;
    Backdrop secondBackground;
    std::optional<ContrastCurve> contrastCurve;
    std::optional<ToneDeltaPair> toneDeltaPair;
};

const RoleSpec &roleSpec(Role role);

} // namespace mnemara::color
