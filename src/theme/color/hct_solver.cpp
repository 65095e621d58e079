// Solving HCT to sRGB: first Newton steps on J for the exact colour, and when the colour
// lies outside the gamut, a bisection along the hue on the gamut's surface at that L*.

#include "theme/color/hct.h"

#include "theme/color/color_math.h"

#include <cmath>
#include <numbers>

namespace mnemara::color {

namespace {

using math::Mat3;
using math::multiply;
using math::signum;
using math::Vec3;

constexpr double pi = std::numbers::pi;

// Linear RGB (0–100) to cone responses with the standard viewing conditions' discount and
// luminance adaptation applied, and back.
constexpr Mat3 scaledDiscountFromLinrgb{{
    {0.001200833568784504, 0.002389694492170889, 0.0002795742885861124},
    {0.0005891086651375999, 0.0029785502573438758, 0.0003270666104008398},
    {0.00010146692491640572, 0.0005364214359186694, 0.0032979401770712076},
}};
// The inverse of the matrix above. The two must change together, or the colours Newton's method
// finds will no longer have the hue that hueOf measures.
constexpr Mat3 linrgbFromScaledDiscount{{
    {1373.2198709594231, -1100.4251190754821, -7.278681089101213},
    {-271.815969077903, 559.6580465940733, -32.46047482791194},
    {1.9622899599665666, -57.173814538844006, 308.7233197812385},
}};
constexpr Vec3 yFromLinrgb{0.2126, 0.7152, 0.0722};

// The linear-RGB values (0–100) halfway between consecutive 8-bit sRGB levels: crossing
// one changes the rounded colour.
const std::array<double, 255> &criticalPlanes()
{
    // Plane i lies between levels i and i + 1, so 256 levels give 255 planes. For i = 0 the level
    // is 0.5 / 255 = 0.00196, on the linear part of the curve, giving 0.00196 / 12.92 × 100 ≈
    // 0.0152.
    static const std::array<double, 255> planes = [] {
        std::array<double, 255> values{};
        for (int i = 0; i < 255; ++i) {
            const double normalized = (i + 0.5) / 255.0;
            values[size_t(i)] = normalized <= 0.040449936 ? normalized / 12.92 * 100.0
                                                          : std::pow((normalized + 0.055) / 1.055, 2.4) * 100.0;
        }
        return values;
    }();
    return planes;
}

// Brings an angle into 0–2π. std::fmod keeps the sign of its argument, so four full turns are
// added first; that covers the negative differences areInCyclicOrder passes in.
double sanitizeRadians(double angle)
{
    return std::fmod(angle + pi * 8, pi * 2);
}

// Leaves the 0–255 result unrounded, because bisectToLimit needs to know between which two
// critical planes the value falls.
double trueDelinearized(double rgbComponent)
{
    const double normalized = rgbComponent / 100.0;
    const double value =
        normalized <= 0.0031308 ? normalized * 12.92 : 1.055 * std::pow(normalized, 1.0 / 2.4) - 0.055;
    return value * 255.0;
}

// The sign is taken off before the power and put back after, since std::pow of a negative base
// with a fractional exponent is NaN. The result stays within ±400.
double chromaticAdaptation(double component)
{
    const double af = std::pow(std::abs(component), 0.42);
    return signum(component) * 400.0 * af / (af + 27.13);
}

// Solves the formula above for the component, so the input should lie within ±400. Beyond that the
// quotient turns negative, and the clamp to 0 keeps std::pow from returning NaN.
double inverseChromaticAdaptation(double adapted)
{
    const double adaptedAbs = std::abs(adapted);
    const double base = std::max(0.0, 27.13 * adaptedAbs / (400.0 - adaptedAbs));
    return signum(adapted) * std::pow(base, 1.0 / 0.42);
}

// The CAM16 hue angle (radians) of a linear RGB colour.
double hueOf(const Vec3 &linrgb)
{
    const Vec3 scaled = multiply(linrgb, scaledDiscountFromLinrgb);
    const double rA = chromaticAdaptation(scaled[0]);
    const double gA = chromaticAdaptation(scaled[1]);
    const double bA = chromaticAdaptation(scaled[2]);
    const double a = (11.0 * rA + -12.0 * gA + bA) / 11.0;
    const double b = (rA + gA - 2.0 * bA) / 9.0;
    return std::atan2(b, a);
}

// True when, turning upwards from a, b is met before c. It works across the wrap: for a = 6.0, b =
// 0.1, c = 1.0 the turns are about 0.38 and 1.28, so the answer is true. When b equals c it is
// false.
bool areInCyclicOrder(double a, double b, double c)
{
    return sanitizeRadians(b - a) < sanitizeRadians(c - a);
}

// The fraction of the way from source to target at which mid lies. The two ends must differ, or
// this divides by zero; bisectToLimit skips an axis on which they are equal.
double intercept(double source, double mid, double target)
{
    return (mid - source) / (target - source);
}

Vec3 lerpPoint(const Vec3 &source, double t, const Vec3 &target)
{
    return {source[0] + (target[0] - source[0]) * t, source[1] + (target[1] - source[1]) * t,
            source[2] + (target[2] - source[2]) * t};
}

// The point on the line through source and target whose given axis has this value. Luminance is
// linear in RGB, so if both ends have luminance y, the new point has it too.
Vec3 setCoordinate(const Vec3 &source, double coordinate, const Vec3 &target, int axis)
{
    return lerpPoint(source, intercept(source[size_t(axis)], coordinate, target[size_t(axis)]), target);
}

bool isBounded(double x)
{
    return 0.0 <= x && x <= 100.0;
}

// The n-th of the 12 edges of the RGB cube, cut by the plane of luminance y; none (-1s)
// when the plane misses it.
Vec3 nthVertex(double y, int n)
{
    const double kR = yFromLinrgb[0], kG = yFromLinrgb[1], kB = yFromLinrgb[2];
    // Two coordinates are fixed at 0 or 100 and the third is solved from y. For n = 6 and y = 50,
    // blue is 100 and red 0, so green is (50 − 7.22) / 0.7152 ≈ 59.8, which is on the edge.
    const double coordA = n % 4 <= 1 ? 0.0 : 100.0;
    const double coordB = n % 2 == 0 ? 0.0 : 100.0;
    if (n < 4) {
        const double g = coordA, b = coordB, r = (y - g * kG - b * kB) / kR;
        return isBounded(r) ? Vec3{r, g, b} : Vec3{-1.0, -1.0, -1.0};
    }
    if (n < 8) {
        const double b = coordA, r = coordB, g = (y - r * kR - b * kB) / kG;
        return isBounded(g) ? Vec3{r, g, b} : Vec3{-1.0, -1.0, -1.0};
    }
    const double r = coordA, g = coordB, b = (y - r * kR - g * kG) / kB;
    return isBounded(b) ? Vec3{r, g, b} : Vec3{-1.0, -1.0, -1.0};
}

// Finds two corners of the polygon that the luminance plane cuts from the RGB cube, with the
// target hue between them. Each corner that falls inside the current hue range replaces the left
// or right end, so the range shrinks around the target.
std::array<Vec3, 2> bisectToSegment(double y, double targetHue)
{
    Vec3 left{-1.0, -1.0, -1.0};
    Vec3 right = left;
    double leftHue = 0.0, rightHue = 0.0;
    bool initialized = false;
    bool uncut = true;
    for (int n = 0; n < 12; ++n) {
        const Vec3 mid = nthVertex(y, n);
        if (mid[0] < 0)
            continue;
        const double midHue = hueOf(mid);
        if (!initialized) {
            left = right = mid;
            leftHue = rightHue = midHue;
            initialized = true;
            continue;
        }
        // After the first corner both ends are the same, and areInCyclicOrder would reject every
        // other hue. The uncut flag lets the second corner in to split the full circle.
        if (uncut || areInCyclicOrder(leftHue, midHue, rightHue)) {
            uncut = false;
            if (areInCyclicOrder(leftHue, targetHue, midHue)) {
                right = mid;
                rightHue = midHue;
            } else {
                left = mid;
                leftHue = midHue;
            }
        }
    }
    return {left, right};
}

Vec3 midpoint(const Vec3 &a, const Vec3 &b)
{
    return {(a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2};
}

// Plane i sits at i + 0.5 on the 0–255 scale. For x = 100.3 the plane below is 99 (at 99.5) and
// the one above is 100 (at 100.5). For x = 0 this gives -1, which serves only as a bound.
int criticalPlaneBelow(double x)
{
    return int(std::floor(x - 0.5));
}

int criticalPlaneAbove(double x)
{
    return int(std::ceil(x - 0.5));
}

// Narrows the segment from bisectToSegment one axis at a time, halving the range of critical
// planes between its ends. All points stay on the segment, so luminance holds while the hue closes
// in on the target.
Vec3 bisectToLimit(double y, double targetHue)
{
    auto [left, right] = bisectToSegment(y, targetHue);
    double leftHue = hueOf(left);
    for (int axis = 0; axis < 3; ++axis) {
        const size_t a = size_t(axis);
        if (left[a] == right[a])
            continue;
        int lPlane, rPlane;
        // Each end is rounded outwards, away from the other, so that the planes enclose the whole
        // segment.
        if (left[a] < right[a]) {
            lPlane = criticalPlaneBelow(trueDelinearized(left[a]));
            rPlane = criticalPlaneAbove(trueDelinearized(right[a]));
        } else {
            lPlane = criticalPlaneAbove(trueDelinearized(left[a]));
            rPlane = criticalPlaneBelow(trueDelinearized(right[a]));
        }
        // The widest range, -1 to 255, spans 256 planes and shrinks to 1 in eight halvings. The
        // middle plane is strictly between the two bounds, so it is a valid index even when a
        // bound is -1 or 255.
        for (int i = 0; i < 8; ++i) {
            if (std::abs(rPlane - lPlane) <= 1)
                break;
            const int mPlane = int(std::floor((lPlane + rPlane) / 2.0));
            const Vec3 mid = setCoordinate(left, criticalPlanes()[size_t(mPlane)], right, axis);
            const double midHue = hueOf(mid);
            if (areInCyclicOrder(leftHue, targetHue, midHue)) {
                right = mid;
                rPlane = mPlane;
            } else {
                left = mid;
                leftHue = midHue;
                lPlane = mPlane;
            }
        }
    }
    return midpoint(left, right);
}

// Newton's method on J for the colour of this hue, chroma and luminance; 0 when it lies
// outside the gamut.
Argb findResultByJ(double hueRadians, double chroma, double y)
{
    const ViewingConditions &vc = ViewingConditions::standard();
    // A starting guess on the same square-root relation as the step below: a luminance of 25
    // starts at J = 55.
    double j = std::sqrt(y) * 11.0;
    const double tInnerCoeff = 1 / std::pow(1.64 - std::pow(0.29, vc.n), 0.73);
    const double eHue = 0.25 * (std::cos(hueRadians + 2.0) + 3.8);
    const double p1 = eHue * (50000.0 / 13.0) * vc.nc * vc.ncb;
    const double hSin = std::sin(hueRadians);
    const double hCos = std::cos(hueRadians);
    // Each round turns the trial J into linear RGB, compares its luminance with y and corrects J.
    // If J = 50 gives 20 where 25 is wanted, the next J is 50 + 5 × 50 / 40 = 56.25.
    for (int round = 0; round < 5; ++round) {
        const double jNormalized = j / 100.0;
        // Zero chroma or zero J would otherwise lead to a division by zero or a pointless power.
        const double alpha = chroma == 0.0 || j == 0.0 ? 0.0 : chroma / std::sqrt(jNormalized);
        const double t = std::pow(alpha * tInnerCoeff, 1.0 / 0.9);
        const double ac = vc.aw * std::pow(jNormalized, 1.0 / vc.c / vc.z);
        const double p2 = ac / vc.nbb;
        // Gamma is the distance from grey along the hue direction; with the cosine and sine it
        // gives the opponent values a and b, from which the three cone responses follow.
        const double gamma = 23.0 * (p2 + 0.305) * t / (23.0 * p1 + 11 * t * hCos + 108.0 * t * hSin);
        const double a = gamma * hCos;
        const double b = gamma * hSin;
        const double rA = (460.0 * p2 + 451.0 * a + 288.0 * b) / 1403.0;
        const double gA = (460.0 * p2 - 891.0 * a - 261.0 * b) / 1403.0;
        const double bA = (460.0 * p2 - 220.0 * a - 6300.0 * b) / 1403.0;
        const Vec3 scaled{inverseChromaticAdaptation(rA), inverseChromaticAdaptation(gA),
                          inverseChromaticAdaptation(bA)};
        const Vec3 linrgb = multiply(scaled, linrgbFromScaledDiscount);
        // A negative channel ends the search at once, even in an early round, and solveToArgb then
        // turns to the gamut surface.
        if (linrgb[0] < 0 || linrgb[1] < 0 || linrgb[2] < 0)
            return 0;
        const double fnj = yFromLinrgb[0] * linrgb[0] + yFromLinrgb[1] * linrgb[1] + yFromLinrgb[2] * linrgb[2];
        if (fnj <= 0)
            return 0;
        // The fifth round accepts its colour whatever luminance error is left. The 100.01 limit
        // allows for small numerical overshoot at the gamut's edge.
        if (round == 4 || std::abs(fnj - y) < 0.002) {
            if (linrgb[0] > 100.01 || linrgb[1] > 100.01 || linrgb[2] > 100.01)
                return 0;
            return utils::argbFromLinrgb(linrgb);
        }
        // Newton's step, with J taken as proportional to the square root of Y.
        j = j - (fnj - y) * j / (2 * fnj);
    }
    return 0;
}

} // namespace

Argb solveToArgb(double hueDegrees, double chroma, double lstar)
{
    // Without chroma the hue has no effect, and at the two ends of L* only black or white is
    // possible, so L* alone decides the colour.
    if (chroma < 0.0001 || lstar < 0.0001 || lstar > 99.9999)
        return utils::argbFromLstar(lstar);
    hueDegrees = utils::sanitizeDegrees(hueDegrees);
    const double hueRadians = hueDegrees / 180 * pi;
    const double y = utils::yFromLstar(lstar);
    if (const Argb exact = findResultByJ(hueRadians, chroma, y); exact != 0)
        return exact;
    // The requested chroma is not passed on: hue and luminance are kept, and chroma becomes
    // whatever the gamut's surface has there.
    return utils::argbFromLinrgb(bisectToLimit(y, hueRadians));
}

} // namespace mnemara::color
