// Static math helpers over raw column-major float matrices.
#include "math/MathUtil.h"

#include <cstring>

#include "base/PMLog.h"

namespace pellum2d {

float MathUtil::lerp(float from, float to, float alpha)
{
    // This form gives both ends exactly for finite values. alpha is not clamped: from 10 to 20
    // with 1.5 gives -5 + 30 = 25.
    return from * (1.0f - alpha) + to * alpha;
}

void MathUtil::multiplyMatrix(const float* m, float scalar, float* dst)
{
    if (!m || !dst) {
        log("MathUtil::multiplyMatrix: null matrix");
        return;
    }
    // Each element depends only on itself, so working in place needs no temporary array.
    for (int i = 0; i < 16; ++i) dst[i] = m[i] * scalar;
}

void MathUtil::multiplyMatrix(const float* m1, const float* m2, float* dst)
{
    if (!m1 || !m2 || !dst) {
        log("MathUtil::multiplyMatrix: null matrix");
        return;
    }
    // Into a local product first: dst may be either operand.
    float product[16];
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            // Row r of m1 times column c of m2. The elements of a row lie four apart, those of a
            // column side by side.
            product[c * 4 + r] = m1[r] * m2[c * 4] + m1[4 + r] * m2[c * 4 + 1] + m1[8 + r] * m2[c * 4 + 2] +
                                 m1[12 + r] * m2[c * 4 + 3];
        }
    }
    std::memcpy(dst, product, sizeof(product));
}

void MathUtil::transposeMatrix(const float* m, float* dst)
{
    if (!m || !dst) {
        log("MathUtil::transposeMatrix: null matrix");
        return;
    }
    // Writing straight into dst would destroy elements still to be read when dst is m.
    float t[16];
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) t[r * 4 + c] = m[c * 4 + r];
    }
    std::memcpy(dst, t, sizeof(t));
}

void MathUtil::transformVec4(const float* m, float x, float y, float z, float w, float* dst)
{
    if (!m || !dst) {
        log("MathUtil::transformVec4: null argument");
        return;
    }
    // w weighs the translation column: 1 moves a point, 0 leaves a direction unmoved.
    const float rx = x * m[0] + y * m[4] + z * m[8] + w * m[12];
    const float ry = x * m[1] + y * m[5] + z * m[9] + w * m[13];
    const float rz = x * m[2] + y * m[6] + z * m[10] + w * m[14];
    dst[0] = rx;
    dst[1] = ry;
    dst[2] = rz;
}

void MathUtil::combineHash(std::uint64_t& seed, std::uint64_t value)
{
    // The shifts read the old seed, so the order of calls affects the result. Even a zero value
    // changes a zero seed.
    seed ^= value + 0x9E3779B9ULL + (seed << 6) + (seed >> 2);
}

} // namespace pellum2d
