/*
 * Measures contrast by turning tones into luminance Y, and finds a tone for a wanted ratio by
 * solving the same formula for the unknown side and turning Y back into a tone.
 */
#include "theme/color/contrast.h"

#include "theme/color/hct.h"

#include <algorithm>
#include <cmath>

namespace mnemara::color::contrast {

double ratioOfTones(double toneA, double toneB)
{
    return ratioOfYs(utils::yFromLstar(std::clamp(toneA, 0.0, 100.0)), utils::yFromLstar(std::clamp(toneB, 0.0, 100.0)));
}

double ratioOfYs(double y1, double y2)
{
    const double lighterY = y1 > y2 ? y1 : y2;
    // The arguments may come in either order. The offset of 5 keeps black from dividing by zero:
    // white on black gives (100 + 5) / (0 + 5) = 21.
    const double darkerY = lighterY == y2 ? y1 : y2;
    return (lighterY + 5.0) / (darkerY + 5.0);
}

// The 0.4 nudges absorb rounding so the ratio still holds once the tone becomes a colour.
double lighter(double tone, double ratio)
{
    if (tone < 0.0 || tone > 100.0)
        return -1.0;
    const double darkY = utils::yFromLstar(tone);
    // From black at ratio 4.5 this gives Y 17.5, about tone 48.9, returned as 49.3. An unreachable
    // ratio gives a tone above 100, which the last check rejects.
    const double lightY = ratio * (darkY + 5.0) - 5.0;
    const double realContrast = ratioOfYs(lightY, darkY);
    if (realContrast < ratio && std::abs(realContrast - ratio) > 0.04)
        return -1.0;
    const double result = utils::lstarFromY(lightY) + 0.4;
    return result < 0.0 || result > 100.0 ? -1.0 : result;
}

double darker(double tone, double ratio)
{
    if (tone < 0.0 || tone > 100.0)
        return -1.0;
    const double lightY = utils::yFromLstar(tone);
    // From white at ratio 4.5 this gives Y 18.3, about tone 49.9, returned as 49.5.
    const double darkY = (lightY + 5.0) / ratio - 5.0;
    const double realContrast = ratioOfYs(lightY, darkY);
    if (realContrast < ratio && std::abs(realContrast - ratio) > 0.04)
        return -1.0;
    const double result = utils::lstarFromY(darkY) - 0.4;
    return result < 0.0 || result > 100.0 ? -1.0 : result;
}

double lighterUnsafe(double tone, double ratio)
{
    const double safe = lighter(tone, ratio);
    return safe < 0.0 ? 100.0 : safe;
}

double darkerUnsafe(double tone, double ratio)
{
    const double safe = darker(tone, ratio);
    return safe < 0.0 ? 0.0 : safe;
}

} // namespace mnemara::color::contrast
