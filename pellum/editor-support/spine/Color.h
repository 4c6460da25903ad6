// An RGBA colour whose channels every operation keeps in [0, 1].
#pragma once

#include "spine/MathUtil.h"

namespace spine {

// Stores raw channel values first and then passes them through clamp(), which returns the object
// itself so that calls can be chained.
class Color : public SpineObject {
public:
    Color() : r(0), g(0), b(0), a(0) {}
    Color(float r, float g, float b, float a) : r(r), g(g), b(b), a(a) { clamp(); }

    Color& set(float _r, float _g, float _b, float _a)
    {
        r = _r;
        g = _g;
        b = _b;
        a = _a;
        return clamp();
    }

    Color& set(const Color& other) { return set(other.r, other.g, other.b, other.a); }

    Color& add(float _r, float _g, float _b, float _a)
    {
        r += _r;
        g += _g;
        b += _b;
        a += _a;
        // Clamping after each call makes the order of additions matter: 0.8 + 0.5 is cut to 1, and
        // adding -0.5 then gives 0.5, not 0.8.
        return clamp();
    }

    Color& clamp()
    {
        r = MathUtil::clamp(r, 0, 1);
        g = MathUtil::clamp(g, 0, 1);
        b = MathUtil::clamp(b, 0, 1);
        a = MathUtil::clamp(a, 0, 1);
        return *this;
    }

    float r, g, b, a;
};

} // namespace spine
