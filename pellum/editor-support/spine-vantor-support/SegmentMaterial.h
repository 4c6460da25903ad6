// The material of one render segment (a run of slots sharing texture and blend mode), shared by
// the real-time renderer and the cache-mode player: a copy of the renderer's material per
// segment kept in the node's assembler, updated only when its hash changes. Internal to the
// Spine integration.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pellum2d {
namespace renderer {
class CustomAssembler;
class EffectVariant;
class Texture;
} // namespace renderer
} // namespace pellum2d

namespace spine {

struct SegmentMaterial {
    pellum2d::renderer::CustomAssembler* assembler;
    pellum2d::renderer::EffectVariant* effect; // the renderer's own material
    bool premultipliedAlpha;
    bool useTint;
    bool batch;

    // Makes material `index` of the assembler draw texture (whose GL handle is textureKey) with
    // the blend mode's factors.
    void apply(size_t index, pellum2d::renderer::Texture* texture, uint32_t textureKey, int blendMode) const;
};

// Source and destination blend factors (GL enums) of a Spine blend mode.
void blendFactors(int blendMode, bool premultipliedAlpha, uint32_t* src, uint32_t* dst);

} // namespace spine
