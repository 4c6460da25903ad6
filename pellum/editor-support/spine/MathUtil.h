// Single-precision maths of the runtime, and the interpolations the swirl effect uses.
#pragma once

#include "spine/SpineObject.h"

namespace spine {

class MathUtil : public SpineObject {
public:
    static const float Pi;
    static const float Pi_2;
    static const float Deg_Rad;
    static const float Rad_Deg;

    template <typename T>
    static inline T min(T a, T b) { return a < b ? a : b; }
    template <typename T>
    static inline T max(T a, T b) { return a > b ? a : b; }

    static float sign(float val);
    static float clamp(float x, float min, float max);
    static float abs(float v);
    static float sin(float rad);
    static float cos(float rad);
    static float sinDeg(float deg);
    static float cosDeg(float deg);
    static float atan2(float y, float x);
    static float acos(float v);
    static float sqrt(float v);
    static float fmod(float a, float b);
    static float pow(float a, float b);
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
