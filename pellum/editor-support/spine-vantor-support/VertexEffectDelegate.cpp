// The vertex effect a renderer applies.
#include "editor-support/spine-vantor-support/VertexEffectDelegate.h"

#include "spine/MathUtil.h"
#include "spine/VertexEffect.h"

namespace spine {

// Builds and owns at most one vertex effect at a time, plus the interpolation a swirl is built
// over. The public init methods clear first, then store the new effect with its type name, so a
// pointer returned earlier dangles after the next init or clear.
VertexEffectDelegate::VertexEffectDelegate() = default;

VertexEffectDelegate::~VertexEffectDelegate()
{
    clear();
}

JitterVertexEffect* VertexEffectDelegate::initJitter(float jitterX, float jitterY)
{
    clear();
    auto* effect = new JitterVertexEffect(jitterX, jitterY);
    _vertexEffect = effect;
    _effectType = "jitter";
    return effect;
}

SwirlVertexEffect* VertexEffectDelegate::initSwirlWithPow(float radius, int power)
{
    // initSwirl overwrites both owned pointers without freeing them, so the old pair has to go
    // first.
    clear();
    return initSwirl(radius, new PowInterpolation(power));
}

SwirlVertexEffect* VertexEffectDelegate::initSwirlWithPowOut(float radius, int power)
{
    clear();
    return initSwirl(radius, new PowOutInterpolation(power));
}

SwirlVertexEffect* VertexEffectDelegate::initSwirl(float radius, Interpolation* interpolation)
{
    _interpolation = interpolation;
    auto* effect = new SwirlVertexEffect(radius, *_interpolation);
    _vertexEffect = effect;
    _effectType = "swirl";
    return effect;
}

JitterVertexEffect* VertexEffectDelegate::getJitterVertexEffect()
{
    // Null when nothing is held or when the held effect is a swirl.
    return dynamic_cast<JitterVertexEffect*>(_vertexEffect);
}

SwirlVertexEffect* VertexEffectDelegate::getSwirlVertexEffect()
{
    // Null when nothing is held or when the held effect is a jitter.
    return dynamic_cast<SwirlVertexEffect*>(_vertexEffect);
}

void VertexEffectDelegate::clear()
{
    if (_interpolation) {
        delete _interpolation;
        _interpolation = nullptr;
    }
    if (_vertexEffect) {
        delete _vertexEffect;
        _vertexEffect = nullptr;
    }
    _effectType = "none";
}

} // namespace spine
