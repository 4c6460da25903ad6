// Effect variants: child passes over an effect's passes, copies and the batching hash.
#include "renderer/renderer/PMEffectVariant.h"

namespace pellum2d {
namespace renderer {

EffectVariant::EffectVariant(Effect* effect)
{
    setEffect(effect);
}

EffectVariant::~EffectVariant()
{
    _passes.clear();
    holdEffect(nullptr);
}

void EffectVariant::holdEffect(Effect* effect)
{
    if (effect == _effect) return;
    if (effect != nullptr) effect->retain();
    if (_effect != nullptr) _effect->release();
    _effect = effect;
}

void EffectVariant::setEffect(Effect* effect)
{
    // Held before the old passes go, as they may be all that keeps it alive.
    if (effect != nullptr) effect->retain();
    holdEffect(effect);
    _passes.clear();
    if (effect != nullptr) {
        for (Pass* pass : effect->getPasses()) {
            auto* child = new Pass(pass->getProgramName(), pass);
            _passes.pushBack(child);
            child->release();
        }
        effect->release();
    }
}

void EffectVariant::copy(const EffectVariant* other)
{
    if (other == nullptr || other == this) {
        return;
    }
    holdEffect(other->_effect);
    _passes.clear();
    for (Pass* pass : other->_passes) {
        auto* copy = new Pass();
        copy->copy(*pass);
        _passes.pushBack(copy);
        copy->release();
    }
}

} // namespace renderer
} // namespace pellum2d
