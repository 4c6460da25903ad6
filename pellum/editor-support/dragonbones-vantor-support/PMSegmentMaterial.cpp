// Materials and buffer room of the DragonBones displays' draw segments.
#include "editor-support/dragonbones-vantor-support/PMSegmentMaterial.h"

#include <cmath>

#include "editor-support/dragonbones/core/DragonBones.h"
#include "renderer/renderer/PMEffectVariant.h"
#include "renderer/scene/PMCustomAssembler.h"

namespace dragonBones {
namespace segment {

using pellum2d::renderer::BlendFactor;
using pellum2d::renderer::BlendOp;

namespace {

const char* const kTextureProperty = "texture";

constexpr std::uint16_t factor(BlendFactor f) { return static_cast<std::uint16_t>(f); }

} // namespace

// Screen and Multiply ignore premultipliedAlpha; only Add and the default take the source factor
// chosen from it. A mode number without a case falls to the default, so Add over straight colours
// gives SRC_ALPHA, ONE and an unlisted mode gives SRC_ALPHA, ONE_MINUS_SRC_ALPHA.
BlendFactors blendFactors(int blendMode, bool premultipliedAlpha)
{
    const std::uint16_t source = factor(premultipliedAlpha ? BlendFactor::ONE : BlendFactor::SRC_ALPHA);
    switch (static_cast<BlendMode>(blendMode)) {
    case BlendMode::Screen: return {factor(BlendFactor::ONE), factor(BlendFactor::ONE_MINUS_SRC_COLOR)};
    case BlendMode::Multiply: return {factor(BlendFactor::DST_COLOR), factor(BlendFactor::ONE_MINUS_SRC_ALPHA)};
    case BlendMode::Add: return {source, factor(BlendFactor::ONE)};
    default: return {source, factor(BlendFactor::ONE_MINUS_SRC_ALPHA)};
    }
}

double materialHash(std::uint32_t textureName, int blendMode, bool batch, double templateHash)
{
    // The template's hash enters as an unsigned integer; one that is no such number adds nothing.
    std::uint32_t templateBits = 0;
    // The range is tested before the cast because converting a double outside it to an unsigned
    // integer is undefined; NaN fails both comparisons and leaves 0.
    if (templateHash >= 0.0 && templateHash < 4294967296.0) templateBits = static_cast<std::uint32_t>(templateHash);
    // The parts are added, not packed, and the sum wraps at 32 bits. Texture 5, blend mode 1,
    // batch on and template 0 give 5 + 65536 + 16777216 = 16842757. Of the template's hash only
    // the low seven bits survive the shift.
    const std::uint32_t sum = textureName + ((static_cast<std::uint32_t>(blendMode) & 0xFFu) << 16) +
                              (static_cast<std::uint32_t>(batch) << 24) + (templateBits << 25);
    return static_cast<double>(sum);
}

void updateMaterial(pellum2d::renderer::CustomAssembler* assembler, std::size_t index,
                    pellum2d::renderer::EffectVariant* templateEffect, pellum2d::renderer::Texture* texture,
                    BlendFactors factors, double hash)
{
    pellum2d::renderer::EffectVariant* effect = assembler->getEffect(index);
    // Hashes are whole numbers, so a tolerance of 0.01 only absorbs floating-point noise.
    bool setUp = effect == nullptr || std::fabs(effect->getHash() - hash) >= 0.01;
    if (effect == nullptr) {
        effect = new pellum2d::renderer::EffectVariant();
        effect->autorelease();
        // The copy comes before the set-up below, which then replaces the template's texture and
        // blending with the segment's.
        effect->copy(templateEffect);
        assembler->updateEffect(index, effect);
    }
    if (setUp) {
        effect->setProperty(kTextureProperty, static_cast<void*>(texture), -1);
        effect->setBlend(true, BlendOp::ADD, static_cast<BlendFactor>(factors.src), static_cast<BlendFactor>(factors.dst),
                         BlendOp::ADD, static_cast<BlendFactor>(factors.src), static_cast<BlendFactor>(factors.dst),
                         0xFFFFFFFFu, -1);
    }
    effect->updateHash(hash);
}

} // namespace segment
} // namespace dragonBones
