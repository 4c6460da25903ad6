// Static math helpers over raw float arrays (column-major 4x4 matrices) and hashing.
#pragma once

#include <cstdint>

namespace pellum2d {

class MathUtil {
public:
    // from * (1 - alpha) + to * alpha.
    static float lerp(float from, float to, float alpha);

    // dst = every element of m times scalar. dst may be m.
    static void multiplyMatrix(const float* m, float scalar, float* dst);
    // dst = m1 * m2 (column-major 4x4). dst may be m1 or m2.
    static void multiplyMatrix(const float* m1, const float* m2, float* dst);
    // dst = transpose of m. dst may be m.
    static void transposeMatrix(const float* m, float* dst);
    // Writes three floats: the first three components of m * (x, y, z, w).
    static void transformVec4(const float* m, float x, float y, float z, float w, float* dst);

    // Mixes value into seed (boost-style hash combining, on 64-bit unsigned integers).
    static void combineHash(std::uint64_t& seed, std::uint64_t value);
};

} // namespace pellum2d
