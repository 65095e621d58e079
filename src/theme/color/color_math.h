/*
 * Gives the colour-space code a 3×3 matrix product, in which each result component is the vector's
 * dot product with one matrix row, and a sign function that keeps zero as zero.
 */
#pragma once

#include <array>

// Small vector helpers shared by the colour-space code.
namespace mnemara::color::math {

using Vec3 = std::array<double, 3>;
using Mat3 = std::array<Vec3, 3>;

inline Vec3 multiply(const Vec3 &row, const Mat3 &m)
{
    return {row[0] * m[0][0] + row[1] * m[0][1] + row[2] * m[0][2],
            row[0] * m[1][0] + row[1] * m[1][1] + row[2] * m[1][2],
            row[0] * m[2][0] + row[1] * m[2][1] + row[2] * m[2][2]};
}

inline double signum(double x)
{
    return x < 0 ? -1.0 : x == 0 ? 0.0 : 1.0;
}

} // namespace mnemara::color::math
