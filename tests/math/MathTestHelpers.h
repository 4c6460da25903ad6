// Shared comparisons for the math tests: element-wise checks with a float tolerance that
// name the failing element.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "math/PMMath.h"

namespace pellum2d {
namespace testing {

// Taken as an absolute difference by vecNear and quatNear; matNear scales it up for large
// elements.
constexpr float kTol = 1e-5f;

inline Mat4 makeMat(const std::array<float, 16>& values)
{
    Mat4 mat;
    for (int i = 0; i < 16; ++i) mat.m[i] = values[i];
    return mat;
}

// An element may be off by tol times its expected magnitude, but never by less than tol itself. An
// expected 200 allows 0.002 with the default tolerance, an expected 0.01 still allows 1e-5.
inline ::testing::AssertionResult matNear(const Mat4& actual, const std::array<float, 16>& expected,
                                          float tol = kTol)
{
    for (int i = 0; i < 16; ++i) {
        const float scale = std::max(1.0f, std::fabs(expected[i]));
        // Written as a negated <= because comparisons with NaN are false: a NaN element fails
        // here, where a plain > would let it pass.
        if (!(std::fabs(actual.m[i] - expected[i]) <= tol * scale)) {
            return ::testing::AssertionFailure()
                   << "element " << i << " is " << actual.m[i] << ", expected " << expected[i];
        }
    }
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult matNear(const Mat4& actual, const Mat4& expected, float tol = kTol)
{
    std::array<float, 16> values;
    for (int i = 0; i < 16; ++i) values[i] = expected.m[i];
    return matNear(actual, values, tol);
}

inline ::testing::AssertionResult vecNear(const Vec3& actual, float x, float y, float z, float tol = kTol)
{
    // The tolerance is inclusive, so 0.0f asks for equal values, and a NaN component ends in the
    // failure below.
    if (std::fabs(actual.x - x) <= tol && std::fabs(actual.y - y) <= tol && std::fabs(actual.z - z) <= tol) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", " << actual.z
                                         << ") expected (" << x << ", " << y << ", " << z << ")";
}

// q and -q are the same rotation.
inline ::testing::AssertionResult quatNear(const Quaternion& a, const Quaternion& b, float tol = kTol)
{
    // One sign has to fit all four components together. Choosing it per component would accept (x,
    // -y, z, w) for (x, y, z, w), a different rotation.
    const auto close = [&](float sign) {
        return std::fabs(a.x - sign * b.x) <= tol && std::fabs(a.y - sign * b.y) <= tol &&
               std::fabs(a.z - sign * b.z) <= tol && std::fabs(a.w - sign * b.w) <= tol;
    };
    if (close(1.0f) || close(-1.0f)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ", " << a.w
                                         << ") expected +-(" << b.x << ", " << b.y << ", " << b.z << ", " << b.w
                                         << ")";
}

// Stricter than a comparison with tolerance zero: 0.0f and -0.0f differ in their bits and count as
// unequal.
inline bool bitsEqual(const Mat4& a, const Mat4& b)
{
    return std::memcmp(a.m, b.m, sizeof(a.m)) == 0;
}

} // namespace testing
} // namespace pellum2d
