// Single-precision maths of the runtime, and the interpolations the swirl effect uses.
#pragma once

#include "spine/SpineObject.h"

#include <cmath>

namespace spine {

class MathUtil : public SpineObject {
public:
    static constexpr float Pi = 3.1415926535897932385f;
    static constexpr float Pi_2 = 3.1415926535897932385f * 2;
    static constexpr float Deg_Rad = 3.1415926535897932385f / 180.0f;
    // 180 divided by the float Pi: one unit in the last place below the float nearest 180 / pi.
    static constexpr float Rad_Deg = 180.0f / 3.1415926535897932385f;

    template <typename T>
    static inline T min(T a, T b) { return a < b ? a : b; }
    template <typename T>
    static inline T max(T a, T b) { return a > b ? a : b; }

    // Inline, so that the compiler can pair the sine and cosine of one angle.
    static float sign(float v) { return v > 0 ? 1.0f : v < 0 ? -1.0f : 0.0f; }
    static float clamp(float x, float min, float max) { return x < min ? min : x > max ? max : x; }
    static float abs(float v) { return v < 0 ? -v : v; }
    // Brings a rotation in degrees into [-180, 180]. Values too large for the fast integer form
    // (only damaged data has them) take the slower remainder instead of overflowing.
    static float wrapDegrees(float r)
    {
        double q = 16384.499999999996 - static_cast<double>(r / 360);
        if (!(q > -1e9 && q < 1e9)) {
            float m = std::fmod(r, 360.0f);
            return m > 180 ? m - 360 : m < -180 ? m + 360 : m;
        }
        return static_cast<float>(r - static_cast<double>(16384 - static_cast<long long>(q)) * 360.0);
    }
    static float sin(float rad) { return std::sin(rad); }
    static float cos(float rad) { return std::cos(rad); }
    static float sinDeg(float deg) { return std::sin(deg * Deg_Rad); }
    static float cosDeg(float deg) { return std::cos(deg * Deg_Rad); }
    static float atan2(float y, float x) { return std::atan2(y, x); }
    static float acos(float v) { return std::acos(v); }
    static float sqrt(float v) { return std::sqrt(v); }
    static float fmod(float a, float b) { return std::fmod(a, b); }
    static float pow(float a, float b) { return std::pow(a, b); }
    // Only the default quiet NaN (bits 0x7FC00000) counts.
    static bool isNan(float v);
    static float random();
    static float randomTriangular(float min, float max);
    static float randomTriangular(float min, float max, float mode);
};

class Interpolation {
public:
    virtual float apply(float a) = 0;
    virtual float interpolate(float start, float end, float a);
    virtual ~Interpolation();
};

class PowInterpolation : public Interpolation {
public:
    explicit PowInterpolation(int power) : power(power) {}
    float apply(float a) override;
    int power;
};

class PowOutInterpolation : public Interpolation {
public:
    explicit PowOutInterpolation(int power) : power(power) {}
    float apply(float a) override;
    int power;
};

} // namespace spine
