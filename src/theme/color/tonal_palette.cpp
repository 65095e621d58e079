#include "theme/color/tonal_palette.h"

#include <cmath>

namespace mnemara::color {

namespace {

// Binary search over whole tones for the one nearest to 50 whose maximum chroma reaches
// the request; tone 50 has the most chroma on average, so the answer is usually direct.
Hct findKeyColor(double hue, double requestedChroma)
{
    constexpr int pivotTone = 50;
    constexpr double epsilon = 0.01;  // accepts chroma a hair below the request
    std::map<int, double> maxChromaCache;
    auto maxChroma = [&](int tone) {
        auto it = maxChromaCache.find(tone);
        if (it == maxChromaCache.end())
            it = maxChromaCache.emplace(tone, Hct::from(hue, 200.0, tone).chroma()).first;
        return it->second;
    };

    int lowerTone = 0;
    int upperTone = 100;
    while (lowerTone < upperTone) {
        const int midTone = (lowerTone + upperTone) / 2;
        const bool isAscending = maxChroma(midTone) < maxChroma(midTone + 1);
        const bool sufficientChroma = maxChroma(midTone) >= requestedChroma - epsilon;
        if (sufficientChroma) {
            // Both halves may hold an answer: keep the one nearer the pivot.
            if (std::abs(lowerTone - pivotTone) < std::abs(upperTone - pivotTone)) {
                upperTone = midTone;
            } else {
                if (lowerTone == midTone)
                    return Hct::from(hue, requestedChroma, lowerTone);
                lowerTone = midTone;
            }
        } else if (isAscending) {
            lowerTone = midTone + 1;
        } else {
            upperTone = midTone;  // the peak may be midTone itself
        }
    }
    return Hct::from(hue, requestedChroma, lowerTone);
}

} // namespace

TonalPalette::TonalPalette(double hue, double chroma)
    : hue_(hue), chroma_(chroma), keyColor_(findKeyColor(hue, chroma))
{
}

Argb TonalPalette::tone(double tone) const
{
    auto it = cache_.find(tone);
    if (it == cache_.end())
        it = cache_.emplace(tone, Hct::from(hue_, chroma_, tone).toArgb()).first;
    return it->second;
}

} // namespace mnemara::color
