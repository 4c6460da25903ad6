// Two-component float vector: points, offsets and directions in the 2D scene.
#pragma once

namespace pellum2d {

class Vec2 {
public:
    float x;
    float y;

    constexpr Vec2() : x(0.0f), y(0.0f) {}
    constexpr Vec2(float xx, float yy) : x(xx), y(yy) {}

    static const Vec2 ZERO;
};

} // namespace pellum2d
