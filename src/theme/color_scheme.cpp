/*
 * Turns a seed colour into a full set of role colours, either freshly on each call or through a
 * shared cache for swatches.
 */
#include "theme/color_scheme.h"

#include <map>
#include <memory>
#include <mutex>

namespace mnemara {

ColorScheme generateScheme(const QColor &seed, bool dark, double contrastLevel)
{
    const auto scheme = color::DynamicScheme::tonalSpot(color::Hct::fromArgb(seed.rgb()), dark, contrastLevel);
    ColorScheme result;
    result.dark = dark;
    for (color::Role role : color::allRoles)
        result.colors[std::size_t(role)] = QColor::fromRgb(scheme.argb(role));
    return result;
}

const ColorScheme &swatchScheme(const QColor &seed, bool dark)
{
    static std::mutex mutex;
    static std::map<std::pair<QRgb, bool>, std::unique_ptr<ColorScheme>> cache;
    // The lock also covers generation, so two threads cannot build the same entry. Entries are
    // never removed, which keeps returned references valid.
    std::lock_guard lock(mutex);
    auto &entry = cache[{seed.rgba(), dark}];
    if (!entry)
        entry = std::make_unique<ColorScheme>(generateScheme(seed, dark, 0.0));
    return *entry;
}

} // namespace mnemara
