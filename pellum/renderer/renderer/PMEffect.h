// An effect: a material loaded from an effect asset, a list of techniques with one of them
// active; its passes are the active technique's passes.
#pragma once

#include <cstdint>

#include "base/PMVector.h"
#include "renderer/renderer/PMEffectBase.h"
#include "renderer/renderer/PMTechnique.h"

namespace pellum2d {
namespace renderer {

class Effect : public EffectBase {
public:
    Effect() = default;
    ~Effect() override = default;

    // Replaces the techniques; the first becomes active.
    void init(const Vector<Technique*>& techniques);
    // An index outside the list changes nothing.
    void switchTechnique(int32_t index);
    void clear();
    // Appends deep copies of the other's techniques; the first of the list becomes active.
    void copy(const Effect* other);

    Vector<Pass*>& getPasses() override;
    const Vector<Pass*>& getPasses() const override;
    const Vector<Technique*>& getTechniques() const { return _techniques; }
    Technique* getActiveTechnique() const { return _activeTechnique; }

private:
    Vector<Technique*> _techniques;
    Technique* _activeTechnique = nullptr;
    // What an effect without an active technique draws: nothing.
    Vector<Pass*> _noPasses;
};

} // namespace renderer
} // namespace pellum2d
