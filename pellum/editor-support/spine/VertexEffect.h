// Per-vertex effects the skeleton renderer applies while it emits a frame: jitter and swirl.
#pragma once

#include "spine/Color.h"
#include "spine/MathUtil.h"

namespace spine {

// Defines effects that rewrite vertices one at a time between a begin() and an end(). Jitter needs
// only its two ranges. Swirl stores its centre relative to the skeleton and derives the world
// centre in begin(), so begin() has to run before transform() and again once the skeleton has
// moved.
class Skeleton;

class VertexEffect : public SpineObject {
public:
    virtual void begin(Skeleton& skeleton) = 0;
    // The arguments are both input and result: an effect changes what it wants and leaves the rest
    // as it came.
    virtual void transform(float& x, float& y, float& u, float& v, Color& light, Color& dark) = 0;
    virtual void end() = 0;
};

class JitterVertexEffect : public VertexEffect {
public:
    // Each value is the largest shift to either side, so 5 moves a vertex by -5 to 5.
    JitterVertexEffect(float jitterX, float jitterY) : _jitterX(jitterX), _jitterY(jitterY) {}

    void begin(Skeleton& skeleton) override;
    void transform(float& x, float& y, float& u, float& v, Color& light, Color& dark) override;
    void end() override;

    void setJitterX(float v) { _jitterX = v; }
    float getJitterX() { return _jitterX; }
    void setJitterY(float v) { _jitterY = v; }
    float getJitterY() { return _jitterY; }

private:
    float _jitterX;
    float _jitterY;
};

class SwirlVertexEffect : public VertexEffect {
public:
    // The interpolation is not owned.
    SwirlVertexEffect(float radius, Interpolation& interpolation)
        : _centerX(0), _centerY(0), _radius(radius), _angle(0), _worldX(0), _worldY(0), _interpolation(interpolation)
    {
    }

    void begin(Skeleton& skeleton) override;
    void transform(float& x, float& y, float& u, float& v, Color& light, Color& dark) override;
    void end() override;

    void setCenterX(float v) { _centerX = v; }
    float getCenterX() { return _centerX; }
    void setCenterY(float v) { _centerY = v; }
    float getCenterY() { return _centerY; }
    void setRadius(float v) { _radius = v; }
    float getRadius() { return _radius; }
    // Degrees in, radians kept.
    void setAngle(float degrees) { _angle = degrees * MathUtil::Deg_Rad; }
    // Returns radians, so handing the result to setAngle() would convert it twice.
    float getAngle() { return _angle; }
    // begin() overwrites both world values, so one set here lasts only until then.
    void setWorldX(float v) { _worldX = v; }
    float getWorldX() { return _worldX; }
    void setWorldY(float v) { _worldY = v; }
    float getWorldY() { return _worldY; }

private:
    float _centerX;
    float _centerY;
    float _radius;
    float _angle;
    float _worldX;
    float _worldY;
    Interpolation& _interpolation;
};

} // namespace spine
