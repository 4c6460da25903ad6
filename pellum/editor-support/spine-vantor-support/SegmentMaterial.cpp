// Per-segment materials of skeleton rendering.
#include "editor-support/spine-vantor-support/SegmentMaterial.h"

#include <cmath>

#include "base/PMRef.h"
#include "renderer/gfx/PMGfxDefine.h"
#include "renderer/renderer/PMEffectVariant.h"
#include "renderer/scene/PMCustomAssembler.h"

namespace spine {

namespace {
// Gives each render segment its own copy of the renderer's material and refreshes it only when
// needed. apply folds the texture key, blend mode, tint and batch flags and the base material's
// hash into one number and compares it with the number stored by the last call. On a difference,
// or for a new copy, it sets the texture and the factors chosen by blendFactors.
const char* const textureKey = "texture";
}

// premultipliedAlpha changes only the source factor of normal and additive; multiply and screen
// ignore it. An unknown mode is treated as normal.
void blendFactors(int blendMode, bool premultipliedAlpha, uint32_t* src, uint32_t* dst)
{
    switch (blendMode) {
    case 1: // additive
        *src = premultipliedAlpha ? 1u : 0x0302u;
        *dst = 1u;
        break;
    case 2: // multiply
        *src = 0x0306u;
        *dst = 0x0303u;
        break;
    case 3: // screen
        *src = 1u;
        *dst = 0x0301u;
        break;
    default: // normal
        *src = premultipliedAlpha ? 1u : 0x0302u;
        *dst = 0x0303u;
        break;
    }
}

void SegmentMaterial::apply(size_t index, pellum2d::renderer::Texture* texture, uint32_t key, int blendMode) const
{
    using pellum2d::renderer::BlendFactor;
    using pellum2d::renderer::BlendOp;
    uint32_t src = 0, dst = 0;
    blendFactors(blendMode, premultipliedAlpha, &src, &dst);

    // Summed as a 32-bit unsigned integer, held as a double.
    const double effectHash = effect->getHash();
    // The blend mode starts at bit 16, tint is bit 24 and batch bit 25. Key 5 with mode 2 and
    // tint, without batch, gives 5 + 131072 + 16777216 = 16908293.
    uint32_t hash = key + static_cast<uint32_t>(blendMode) * (1u << 16) + (useTint ? 1u << 24 : 0u) +
                    (batch ? 1u << 25 : 0u);
    // NaN or infinity has no integer value, so it is left out. The shift keeps just the low six
    // bits of the material's hash.
    if (std::isfinite(effectHash)) hash += static_cast<uint32_t>(static_cast<int64_t>(effectHash)) << 26;
    const double newHash = static_cast<double>(hash);

    pellum2d::renderer::EffectVariant* material = assembler->getEffect(index);
    bool setUp = false;
    if (!material) {
        material = new pellum2d::renderer::EffectVariant();
        material->autorelease();
        material->copy(effect);
        assembler->updateEffect(index, material);
        setUp = true;
    } else if (std::fabs(material->getHash() - newHash) >= 0.01) {
        // Hashes stored by this method are whole numbers, so the 0.01 tolerance amounts to a test
        // for inequality.
        setUp = true;
    }
    if (setUp) {
        material->setProperty(textureKey, static_cast<void*>(texture), -1);
        material->setBlend(true, BlendOp::ADD, static_cast<BlendFactor>(src), static_cast<BlendFactor>(dst), BlendOp::ADD,
                           static_cast<BlendFactor>(src), static_cast<BlendFactor>(dst), 0xFFFFFFFF, -1);
    }
    // Stored on each call, as the value the next one compares against.
    material->updateHash(newHash);
}

} // namespace spine
