// Size and axis-aligned rectangle of the 2D scene (y grows upwards).
#pragma once

#include "math/Vec2.h"

namespace pellum2d {

class Size {
public:
    float width;
    float height;

    constexpr Size() : width(0.0f), height(0.0f) {}
    constexpr Size(float w, float h) : width(w), height(h) {}
    Size(const Size& other) = default;
    Size& operator=(const Size& other) = default;

    void setSize(float w, float h);
    // Both sides scaled by factor.
    Size operator*(float factor) const;
};

class Rect {
public:
    Vec2 origin;
    Size size;

    constexpr Rect() : origin(), size() {}
    constexpr Rect(float x, float y, float width, float height) : origin(x, y), size(width, height) {}
    Rect(const Rect& other) = default;
    Rect& operator=(const Rect& other) = default;

    void setRect(float x, float y, float width, float height);

    float getMinX() const { return origin.x; }
    float getMaxX() const { return origin.x + size.width; }
    float getMinY() const { return origin.y; }
    float getMaxY() const { return origin.y + size.height; }

    // Edges count as inside.
    bool containsPoint(const Vec2& point) const;
    // Rectangles that only touch along an edge or at a corner intersect.
    bool intersectsRect(const Rect& other) const;
    // Grows this rectangle to the union of both; an empty rectangle counts as its origin.
    void merge(const Rect& other);
};

} // namespace pellum2d
