// Jitter and swirl.
#include "spine/VertexEffect.h"

#include "spine/Skeleton.h"

namespace spine {

// Moves vertices in place: jitter adds a random offset to x and y, and swirl turns the vertices
// within a radius round a world centre that begin() works out from the skeleton's position.
void JitterVertexEffect::begin(Skeleton&) {}

void JitterVertexEffect::transform(float& x, float& y, float&, float&, Color&, Color&)
{
    x += MathUtil::randomTriangular(-_jitterX, _jitterX);
    y += MathUtil::randomTriangular(-_jitterY, _jitterY);
}

void JitterVertexEffect::end() {}

void SwirlVertexEffect::begin(Skeleton& skeleton)
{
    _worldX = skeleton.getX() + _centerX;
    _worldY = skeleton.getY() + _centerY;
}

void SwirlVertexEffect::transform(float& x, float& y, float&, float&, Color&, Color&)
{
    float dx = x - _worldX;
    float dy = y - _worldY;
    float dist = MathUtil::sqrt(dx * dx + dy * dy);
    if (dist < _radius) {
        // The interpolation receives 0 at the rim and 1 at the centre; with radius 100, a vertex
        // 25 away gives 0.75.
        float theta = _interpolation.interpolate(0, _angle, (_radius - dist) / _radius);
        float cos = MathUtil::cos(theta), sin = MathUtil::sin(theta);
        x = cos * dx - sin * dy + _worldX;
        y = sin * dx + cos * dy + _worldY;
    }
}

void SwirlVertexEffect::end() {}

} // namespace spine
