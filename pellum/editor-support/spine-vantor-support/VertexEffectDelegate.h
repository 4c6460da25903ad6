// A holder of one of the runtime's vertex effects (jitter or swirl) that script configures and
// hands to a skeleton renderer, which applies the effect to every vertex it draws.
#pragma once

#include <string>

#include "base/PMRef.h"

namespace spine {

class Interpolation;
class JitterVertexEffect;
class SwirlVertexEffect;
class VertexEffect;

class VertexEffectDelegate : public pellum2d::Ref {
public:
    VertexEffectDelegate();
    ~VertexEffectDelegate() override;

    // Each replaces the effect held before.
    JitterVertexEffect* initJitter(float jitterX, float jitterY);
    SwirlVertexEffect* initSwirlWithPow(float radius, int power);
    SwirlVertexEffect* initSwirlWithPowOut(float radius, int power);

    VertexEffect* getVertexEffect() { return _vertexEffect; }
    JitterVertexEffect* getJitterVertexEffect();
    SwirlVertexEffect* getSwirlVertexEffect();
    const std::string& getEffectType() const { return _effectType; }
    // Deletes the effect and its interpolation; the type becomes "none".
    void clear();

private:
    // Holds a swirl over the interpolation (owned from now on).
    SwirlVertexEffect* initSwirl(float radius, Interpolation* interpolation);

    VertexEffect* _vertexEffect = nullptr;
    Interpolation* _interpolation = nullptr;
    std::string _effectType = "none";
};

} // namespace spine
