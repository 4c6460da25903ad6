// MathUtil and the power interpolations.
#include "spine/MathUtil.h"

#include <cmath>
#include <cstdlib>

namespace spine {

// Every NaN: 0/0 on x86 gives the quiet NaN with the sign bit set (0xFFC00000), not the
// default one, and a path of zero length divides by its length.
bool MathUtil::isNan(float v)
{
    return std::isnan(v);
}

float MathUtil::random() { return static_cast<float>(::rand()) / 2147483648.0f; }

float MathUtil::randomTriangular(float min, float max) { return randomTriangular(min, max, (min + max) * 0.5f); }

float MathUtil::randomTriangular(float min, float max, float mode)
{
    float u = random();
    float d = max - min;
    if (u <= (mode - min) / d) return min + sqrt(u * d * (mode - min));
    return max - sqrt((1 - u) * d * (max - mode));
}

float Interpolation::interpolate(float start, float end, float a) { return std::fma(end - start, apply(a), start); }

Interpolation::~Interpolation() = default;

float PowInterpolation::apply(float a)
{
    if (a <= 0.5f) return MathUtil::pow(a * 2, static_cast<float>(power)) / 2;
    return MathUtil::pow((a - 1) * 2, static_cast<float>(power)) / (power % 2 == 0 ? -2 : 2) + 1;
}

float PowOutInterpolation::apply(float a)
{
    return MathUtil::pow(a - 1, static_cast<float>(power)) * (power % 2 == 0 ? -1 : 1) + 1;
}

} // namespace spine
