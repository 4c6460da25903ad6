// An effect variant: a per-renderable instance of an effect with one child pass per pass of the
// effect, so that a sprite, label, particle system or skeleton can change its own properties and
// states without touching the shared effect; plus the hash by which the batcher decides whether
// two renderables may share a batch. The variant holds a reference on its effect, and its
// passes on their parents, so the effect outlives every variant made from it.
#pragma once

#include "base/PMVector.h"
#include "renderer/renderer/PMEffect.h"
#include "renderer/renderer/PMEffectBase.h"

namespace pellum2d {
namespace renderer {

class EffectVariant : public EffectBase {
public:
    EffectVariant() = default;
    explicit EffectVariant(Effect* effect);
    ~EffectVariant() override;

    // One new child pass per pass of the effect; null leaves no effect and no passes.
    void setEffect(Effect* effect);
    // Takes the other's effect and copies of its passes (same parents, same own settings).
    void copy(const EffectVariant* other);
    void updateHash(double hash) { _hash = hash; }

    Vector<Pass*>& getPasses() override { return _passes; }
    const Vector<Pass*>& getPasses() const override { return _passes; }
    Effect* getEffect() const { return _effect; }
    double getHash() const { return _hash; }

    // Written directly by the skeleton integrations, compared by the batcher.
    double _hash = 0;

private:
    void holdEffect(Effect* effect);

    Effect* _effect = nullptr;
    Vector<Pass*> _passes;
};

} // namespace renderer
} // namespace pellum2d
