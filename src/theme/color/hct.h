#pragma once

#include <QtGlobal>

#include <array>
#include <cstdint>

namespace mnemara::color {

using Argb = std::uint32_t;

// sRGB, linear RGB, XYZ and L* conversions.
namespace utils {
Argb argbFromRgb(int red, int green, int blue);
double linearized(int rgbComponent);     // 0–255 → 0–100
int delinearized(double rgbComponent);   // 0–100 → 0–255
double yFromLstar(double lstar);
double lstarFromY(double y);
double lstarFromArgb(Argb argb);
Argb argbFromLstar(double lstar);
Argb argbFromLinrgb(const std::array<double, 3> &linrgb);
std::array<double, 3> xyzFromArgb(Argb argb);
double sanitizeDegrees(double degrees);
} // namespace utils

// The CAM16 viewing conditions of an sRGB display: D65 white, background L* 50, average
// surround, adapting luminance 200/π × Y(L* 50) / 100.
struct ViewingConditions {
    double n, aw, nbb, ncb, c, nc;
    std::array<double, 3> rgbD;
    double fl, fLRoot, z;

    static const ViewingConditions &standard();
};

// A colour in CAM16 under the standard viewing conditions.
struct Cam16 {
    double hue, chroma, j, q, m, s, jstar, astar, bstar;

    static Cam16 fromArgb(Argb argb);
    static Cam16 fromXyz(double x, double y, double z, const ViewingConditions &vc);
};

// Hue and chroma from CAM16, tone from L*.
class Hct {
public:
    static Hct fromArgb(Argb argb);
    // The sRGB colour closest to the request: the hue and tone held, the chroma as high as
    // the gamut allows up to the one asked for.
    static Hct from(double hue, double chroma, double tone);

    double hue() const { return hue_; }
    double chroma() const { return chroma_; }
    double tone() const { return tone_; }
    Argb toArgb() const { return argb_; }

private:
    explicit Hct(Argb argb);
    double hue_ = 0, chroma_ = 0, tone_ = 0;
    Argb argb_ = 0;
};

// Finds the sRGB colour of a hue, chroma and L*.
Argb solveToArgb(double hueDegrees, double chroma, double lstar);

} // namespace mnemara::color
