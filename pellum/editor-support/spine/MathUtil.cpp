// MathUtil and the power interpolations.
#include "spine/MathUtil.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cstdint>

namespace spine {

const float MathUtil::Pi = 3.1415926535897932385f;
const float MathUtil::Pi_2 = 3.1415926535897932385f * 2;
const float MathUtil::Deg_Rad = (3.1415926535897932385f / 180.0f);
const float MathUtil::Rad_Deg = (180.0f / 3.1415926535897932385f);

float MathUtil::abs(float v) { return v < 0 ? -v : v; }

float MathUtil::sign(float v) { return v > 0 ? 1.0f : v < 0 ? -1.0f : 0.0f; }

float MathUtil::clamp(float x, float min, float max) { return x < min ? min : x > max ? max : x; }

float MathUtil::fmod(float a, float b) { return ::fmodf(a, b); }
float MathUtil::atan2(float y, float x) { return ::atan2f(y, x); }
float MathUtil::cos(float rad) { return ::cosf(rad); }
float MathUtil::sin(float rad) { return ::sinf(rad); }
float MathUtil::sqrt(float v) { return ::sqrtf(v); }
float MathUtil::acos(float v) { return ::acosf(v); }
float MathUtil::pow(float a, float b) { return ::powf(a, b); }
float MathUtil::sinDeg(float deg) { return ::sinf(deg * Deg_Rad); }
float MathUtil::cosDeg(float deg) { return ::cosf(deg * Deg_Rad); }

bool MathUtil::isNan(float v)
{
    uint32_t bits;
    memcpy(&bits, &v, sizeof(bits));
    return bits == 0x7fc00000u;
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
