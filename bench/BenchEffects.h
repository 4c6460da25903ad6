// Shared by the renderer benchmarks: the material their sprites draw with, an effect of one
// technique of one pass.
#pragma once

#include <utility>

#include "renderer/renderer/PMRenderer.h"

namespace pellum2d {
namespace bench {

// A variant with that hash of an effect whose technique "main" is `pass` alone. The effect takes
// the pass over; the caller releases the effect and the variant.
inline std::pair<renderer::Effect*, renderer::EffectVariant*> effectOfPass(renderer::Pass* pass, double hash)
{
    Vector<renderer::Pass*> passes;
    passes.pushBack(pass);
    pass->release();
    auto* technique = new renderer::Technique("main", passes);
    Vector<renderer::Technique*> techniques;
    techniques.pushBack(technique);
    technique->release();
    auto* effect = new renderer::Effect();
    effect->init(techniques);
    auto* variant = new renderer::EffectVariant(effect);
    variant->updateHash(hash);
    return {effect, variant};
}

} // namespace bench
} // namespace pellum2d
