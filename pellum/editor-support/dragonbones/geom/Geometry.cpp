// Matrix and transform arithmetic of the DragonBones runtime.
#include "Geometry.h"

#include <cmath>

namespace dragonBones {

// Inverts matrices and takes them apart into the position, rotation, skew and scales of a
// Transform. Angles are in radians, and skew is kept relative to rotation, so fromMatrix subtracts
// what toMatrix adds back. fromMatrix also reads the transform's old scales before it overwrites
// them, to choose their signs.
const float Transform::PI = 3.1415927f;
const float Transform::PI_D = 6.2831855f;
const float Transform::PI_H = 1.5707964f;
const float Transform::PI_Q = 0.7853982f;
const float Transform::DEG_RAD = 0.017453292f;
const float Transform::RAD_DEG = 57.29578f;

void Matrix::invert()
{
    const float aa = a, bb = b, cc = c, dd = d, ttx = tx, tty = ty;
    const float n = aa * dd - bb * cc;
    a = dd / n;
    b = -bb / n;
    c = -cc / n;
    d = aa / n;
    tx = (cc * tty - dd * ttx) / n;
    ty = (bb * ttx - aa * tty) / n;
}

void Matrix::transformPoint(float x, float y, Point& result, bool delta) const
{
    result.x = a * x + c * y;
    result.y = b * x + d * y;
    if (!delta) {
        result.x += tx;
        result.y += ty;
    }
}

float Transform::normalizeRadian(float value)
{
    // Shifting by PI first makes the remainder count from -PI: 4 becomes 7.14, then 0.86, then
    // -2.28.
    value = std::fmod(value + PI, PI_D);
    value += value > 0.0f ? -PI : PI;
    return value;
}

Transform& Transform::add(const Transform& value)
{
    x += value.x;
    y += value.y;
    skew += value.skew;
    rotation += value.rotation;
    scaleX *= value.scaleX;
    scaleY *= value.scaleY;
    return *this;
}

Transform& Transform::fromMatrix(const Matrix& m)
{
    const float sx0 = scaleX, sy0 = scaleY;
    x = m.tx;
    y = m.ty;
    // atan covers only half a turn, so a larger rotation shows up as a negative scale; the steps
    // below turn that into a half turn if the old scale was not negative.
    rotation = std::atan(m.b / m.a);
    float skewX = std::atan(-m.c / m.d);
    scaleX = (rotation > -PI_Q && rotation < PI_Q) ? m.a / std::cos(rotation) : m.b / std::sin(rotation);
    scaleY = (skewX > -PI_Q && skewX < PI_Q) ? m.d / std::cos(skewX) : -m.c / std::sin(skewX);
    if (sx0 >= 0.0f && scaleX < 0.0f) {
        scaleX = -scaleX;
        rotation = rotation - PI;
    }
    if (sy0 >= 0.0f && scaleY < 0.0f) {
        scaleY = -scaleY;
        skewX = skewX - PI;
    }
    skew = skewX - rotation;
    return *this;
}

} // namespace dragonBones
