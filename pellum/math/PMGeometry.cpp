// Operations of Size and Rect.
#include "math/PMGeometry.h"

#include <algorithm>

namespace pellum2d {

void Size::setSize(float w, float h)
{
    width = w;
    height = h;
}

Size Size::operator*(float factor) const
{
    return Size(width * factor, height * factor);
}

void Rect::setRect(float x, float y, float width, float height)
{
    origin.x = x;
    origin.y = y;
    size.width = width;
    size.height = height;
}

bool Rect::containsPoint(const Vec2& point) const
{
    // With a negative width or height the minimum exceeds the maximum, so no point is inside.
    return point.x >= getMinX() && point.x <= getMaxX() && point.y >= getMinY() && point.y <= getMaxY();
}

bool Rect::intersectsRect(const Rect& other) const
{
    // Two rectangles are apart when one ends before the other begins on either axis; anything else
    // is an intersection.
    return !(getMaxX() < other.getMinX() || other.getMaxX() < getMinX() || getMaxY() < other.getMinY() ||
             other.getMaxY() < getMinY());
}

void Rect::merge(const Rect& other)
{
    const float minX = std::min(getMinX(), other.getMinX());
    const float minY = std::min(getMinY(), other.getMinY());
    const float maxX = std::max(getMaxX(), other.getMaxX());
    const float maxY = std::max(getMaxY(), other.getMaxY());
    // All four edges are taken first, as setRect overwrites them. Spans 0..10 and 20..25 merge to
    // 0..25, gap included.
    setRect(minX, minY, maxX - minX, maxY - minY);
}

} // namespace pellum2d
