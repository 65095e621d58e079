#pragma once

#include "theme/color/hct.h"

#include <map>

namespace mnemara::color {

// All tones of one hue and chroma.
class TonalPalette {
public:
    TonalPalette(double hue, double chroma);

    double hue() const { return hue_; }
    double chroma() const { return chroma_; }
    // The colour of this hue and chroma nearest to tone 50 that reaches the chroma.
    const Hct &keyColor() const { return keyColor_; }

    Argb tone(double tone) const;

private:
    double hue_;
    double chroma_;
    Hct keyColor_;
    mutable std::map<double, Argb> cache_;
};

} // namespace mnemara::color
