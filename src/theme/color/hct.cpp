/*
 * Converts sRGB colours to XYZ, L* and the CAM16 appearance model, and joins them in Hct, which
 * takes hue and chroma from CAM16 and tone from L*. A colour's channels are made linear,
 * multiplied into XYZ, then adapted and compressed under one shared set of viewing conditions. In
 * the other direction, a solver finds a colour for the wanted hue, chroma and tone, and that
 * colour is measured afresh. Linear channels and Y run from 0 to 100 here, not from 0 to 1.
 */
#include "theme/color/hct.h"

#include "theme/color/color_math.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace mnemara::color {

namespace {

constexpr double pi = std::numbers::pi;

using math::Mat3;
using math::multiply;
using math::signum;
using math::Vec3;

constexpr Mat3 srgbToXyz{{{0.41233895, 0.35762064, 0.18051042},
                          {0.2126, 0.7152, 0.0722},
                          {0.01932141, 0.11916382, 0.95034478}}};
constexpr Vec3 whitePointD65{95.047, 100.0, 108.883};

// A cube root with a straight line near zero, where the root's slope would grow without bound. The
// pieces meet at e, where both give 6/29, about 0.207.
double labF(double t)
{
    constexpr double e = 216.0 / 24389.0;
    constexpr double kappa = 24389.0 / 27.0;
    return t > e ? std::cbrt(t) : (kappa * t + 16) / 116;
}

double labInvf(double ft)
{
    constexpr double e = 216.0 / 24389.0;
    constexpr double kappa = 24389.0 / 27.0;
    // The cube is tested against the same threshold as in labF, so each value goes back through
    // the branch it came from.
    const double ft3 = ft * ft * ft;
    return ft3 > e ? ft3 : (116 * ft - 16) / kappa;
}

double lerp(double start, double stop, double amount)
{
    return (1.0 - amount) * start + amount * stop;
}

} // namespace

namespace utils {

Argb argbFromRgb(int red, int green, int blue)
{
    // The result is always opaque. The masks keep a component from spilling into its neighbour:
    // 256 would become 0.
    return 0xFF000000u | (Argb(red & 255) << 16) | (Argb(green & 255) << 8) | Argb(blue & 255);
}

double linearized(int rgbComponent)
{
    const double normalized = rgbComponent / 255.0;
    // Component 10 (0.0392) takes the linear part and 11 (0.0431) the power curve.
    if (normalized <= 0.040449936)
        return normalized / 12.92 * 100.0;
    return std::pow((normalized + 0.055) / 1.055, 2.4) * 100.0;
}

int delinearized(double rgbComponent)
{
    const double normalized = rgbComponent / 100.0;
    const double value =
        normalized <= 0.0031308 ? normalized * 12.92 : 1.055 * std::pow(normalized, 1.0 / 2.4) - 0.055;
    // Clamping lets channels outside the displayable range through as 0 or 255. Negative ones took
    // the linear branch above, so pow never sees them.
    return std::clamp(int(std::round(value * 255.0)), 0, 255);
}

double yFromLstar(double lstar)
{
    // Tone 50 gives (66 / 116)³ × 100, about 18.4: the middle tone has less than a fifth of
    // white's luminance.
    return 100.0 * labInvf((lstar + 16.0) / 116.0);
}

double lstarFromY(double y)
{
    return labF(y / 100.0) * 116.0 - 16.0;
}

std::array<double, 3> xyzFromArgb(Argb argb)
{
    const Vec3 linear{linearized(int((argb >> 16) & 255)), linearized(int((argb >> 8) & 255)),
                      linearized(int(argb & 255))};
    return multiply(linear, srgbToXyz);
}

double lstarFromArgb(Argb argb)
{
    return 116.0 * labF(xyzFromArgb(argb)[1] / 100.0) - 16.0;
}

Argb argbFromLstar(double lstar)
{
    // Y can serve directly as the channel value because the Y row of srgbToXyz sums to 1, so a
    // grey's luminance equals its linear channel.
    const int component = delinearized(yFromLstar(lstar));
    return argbFromRgb(component, component, component);
}

Argb argbFromLinrgb(const std::array<double, 3> &linrgb)
{
    return argbFromRgb(delinearized(linrgb[0]), delinearized(linrgb[1]), delinearized(linrgb[2]));
}

double sanitizeDegrees(double degrees)
{
    // fmod keeps the sign of its input, so -30 stays -30 and needs the extra turn to become 330;
    // 390 becomes 30.
    degrees = std::fmod(degrees, 360.0);
    if (degrees < 0)
        degrees += 360.0;
    return degrees;
}

} // namespace utils

const ViewingConditions &ViewingConditions::standard()
{
    // Built on the first call and then shared; initialising a function-local static is
    // thread-safe.
    static const ViewingConditions vc = [] {
        const double adaptingLuminance = (200.0 / pi) * utils::yFromLstar(50.0) / 100.0;
        const double backgroundLstar = 50.0;
        const double surround = 2.0;
        const Vec3 &xyz = whitePointD65;
        const double rW = xyz[0] * 0.401288 + xyz[1] * 0.650173 + xyz[2] * -0.051461;
        const double gW = xyz[0] * -0.250268 + xyz[1] * 1.204414 + xyz[2] * 0.045854;
        const double bW = xyz[0] * -0.002079 + xyz[1] * 0.048952 + xyz[2] * 0.953127;
        const double f = 0.8 + surround / 10.0;
        // With a surround of 2, f is 1.0, so the first branch applies and c is 0.69.
        const double c = f >= 0.9 ? lerp(0.59, 0.69, (f - 0.9) * 10.0) : lerp(0.525, 0.59, (f - 0.8) * 10.0);
        double d = f * (1.0 - (1.0 / 3.6) * std::exp((-adaptingLuminance - 42.0) / 92.0));
        d = std::clamp(d, 0.0, 1.0);
        const double nc = f;
        // Each factor mixes full adaptation to the white point (100 over its response) with none
        // (1), in the proportion d.
        const Vec3 rgbD{d * (100.0 / rW) + 1.0 - d, d * (100.0 / gW) + 1.0 - d, d * (100.0 / bW) + 1.0 - d};
        const double k = 1.0 / (5.0 * adaptingLuminance + 1.0);
        const double k4 = k * k * k * k;
        const double k4F = 1.0 - k4;
        const double fl = k4 * adaptingLuminance + 0.1 * k4F * k4F * std::cbrt(5.0 * adaptingLuminance);
        const double n = utils::yFromLstar(backgroundLstar) / whitePointD65[1];
        const double z = 1.48 + std::sqrt(n);
        const double nbb = 0.725 / std::pow(n, 0.2);
        const double ncb = nbb;
        const Vec3 rgbAFactors{std::pow(fl * rgbD[0] * rW / 100.0, 0.42), std::pow(fl * rgbD[1] * gW / 100.0, 0.42),
                               std::pow(fl * rgbD[2] * bW / 100.0, 0.42)};
        const Vec3 rgbA{400.0 * rgbAFactors[0] / (rgbAFactors[0] + 27.13),
                        400.0 * rgbAFactors[1] / (rgbAFactors[1] + 27.13),
                        400.0 * rgbAFactors[2] / (rgbAFactors[2] + 27.13)};
        // White's own achromatic response, computed with the same steps as fromXyz; it is the
        // reference that lightness is divided by, so changes to one must be matched in the other.
        const double aw = (2.0 * rgbA[0] + rgbA[1] + 0.05 * rgbA[2]) * nbb;
        return ViewingConditions{n, aw, nbb, ncb, c, nc, rgbD, fl, std::pow(fl, 0.25), z};
    }();
    return vc;
}

Cam16 Cam16::fromXyz(double x, double y, double z, const ViewingConditions &vc)
{
    const double rC = 0.401288 * x + 0.650173 * y - 0.051461 * z;
    const double gC = -0.250268 * x + 1.204414 * y + 0.045854 * z;
    const double bC = -0.002079 * x + 0.048952 * y + 0.953127 * z;
    const double rD = vc.rgbD[0] * rC;
    const double gD = vc.rgbD[1] * gC;
    const double bD = vc.rgbD[2] * bC;
    // The fractional power of a negative number is NaN, so the magnitude is compressed and the
    // sign put back below.
    const double rAF = std::pow(vc.fl * std::abs(rD) / 100.0, 0.42);
    const double gAF = std::pow(vc.fl * std::abs(gD) / 100.0, 0.42);
    const double bAF = std::pow(vc.fl * std::abs(bD) / 100.0, 0.42);
    const double rA = signum(rD) * 400.0 * rAF / (rAF + 27.13);
    const double gA = signum(gD) * 400.0 * gAF / (gAF + 27.13);
    const double bA = signum(bD) * 400.0 * bAF / (bAF + 27.13);
    const double a = (11.0 * rA + -12.0 * gA + bA) / 11.0;
    const double b = (rA + gA - 2.0 * bA) / 9.0;
    const double u = (20.0 * rA + 20.0 * gA + 21.0 * bA) / 20.0;
    const double p2 = (40.0 * rA + 20.0 * gA + bA) / 20.0;
    const double atanDegrees = std::atan2(b, a) * 180.0 / pi;
    // atan2 gives -180 to 180 degrees; negative angles move up a full turn, so -90 becomes 270.
    const double hue = atanDegrees < 0 ? atanDegrees + 360.0 : atanDegrees >= 360 ? atanDegrees - 360.0 : atanDegrees;
    const double hueRadians = hue * pi / 180.0;
    const double ac = p2 * vc.nbb;
    // Lightness is relative to white: a response equal to vc.aw gives 100, and black gives 0.
    const double j = 100.0 * std::pow(ac / vc.aw, vc.c * vc.z);
    const double q = 4.0 / vc.c * std::sqrt(j / 100.0) * (vc.aw + 4.0) * vc.fLRoot;
    const double huePrime = hue < 20.14 ? hue + 360 : hue;
    const double eHue = 0.25 * (std::cos(huePrime * pi / 180.0 + 2.0) + 3.8);
    const double p1 = 50000.0 / 13.0 * eHue * vc.nc * vc.ncb;
    // The 0.305 keeps the divisor above zero for black, where u is 0.
    const double t = p1 * std::sqrt(a * a + b * b) / (u + 0.305);
    const double alpha = std::pow(t, 0.9) * std::pow(1.64 - std::pow(0.29, vc.n), 0.73);
    const double c = alpha * std::sqrt(j / 100.0);
    const double m = c * vc.fLRoot;
    const double s = 50.0 * std::sqrt((alpha * vc.c) / (vc.aw + 4.0));
    // Compresses lightness while keeping its ends: 0 stays 0, and 100 gives 1.7 × 100 / 1.7 = 100.
    const double jstar = (1.0 + 100.0 * 0.007) * j / (1.0 + 0.007 * j);
    const double mstar = 1.0 / 0.0228 * std::log(1.0 + 0.0228 * m);
    return Cam16{hue, c, j, q, m, s, jstar, mstar * std::cos(hueRadians), mstar * std::sin(hueRadians)};
}

Cam16 Cam16::fromArgb(Argb argb)
{
    const Vec3 xyz = utils::xyzFromArgb(argb);
    return fromXyz(xyz[0], xyz[1], xyz[2], ViewingConditions::standard());
}

Hct::Hct(Argb argb) : argb_(argb)
{
    const Cam16 cam = Cam16::fromArgb(argb);
    hue_ = cam.hue;
    chroma_ = cam.chroma;
    // Tone is L*, not the CAM16 lightness j. The contrast code converts tones to Y through L*, so
    // its ratios would not hold for tones measured by j.
    tone_ = utils::lstarFromArgb(argb);
}

Hct Hct::fromArgb(Argb argb)
{
    return Hct(argb);
}

// The result reports what the solved 8-bit colour measures, so its hue, chroma and tone can differ
// from the ones requested.
Hct Hct::from(double hue, double chroma, double tone)
{
    return Hct(solveToArgb(hue, chroma, tone));
}

} // namespace mnemara::color
