// What the real-time and the cached armature displays share when they hand their geometry to a
// node's custom assembler: the GL blend factors of a blend mode, the material hash of a segment
// and the effect variant of each segment. Internal to the DragonBones displays.
#pragma once

#include <cstddef>
#include <cstdint>

#include "editor-support/middleware/Texture2D.h"
#include "renderer/gfx/PMTexture.h"

namespace pellum2d {
namespace renderer {
class CustomAssembler;
class EffectVariant;
} // namespace renderer
} // namespace pellum2d

namespace dragonBones {
namespace segment {

struct BlendFactors {
    std::uint16_t src;
    std::uint16_t dst;
};

// The factors of a runtime blend mode; premultiplied colours take ONE for the source.
BlendFactors blendFactors(int blendMode, bool premultipliedAlpha);

// The renderer texture of a middleware texture, or null.
inline pellum2d::renderer::Texture* nativeTexture(const pellum2d::middleware::Texture2D* texture)
{
    return texture != nullptr ? texture->getNativeTexture() : nullptr;
}
// The GL name by which segments tell textures apart.
inline std::uint32_t textureName(const pellum2d::renderer::Texture* texture)
{
    return texture != nullptr ? texture->getHandle() : 0;
}

// texture + (blend mode << 16) + (batch << 24) + (template hash << 25), in 32-bit arithmetic.
double materialHash(std::uint32_t textureName, int blendMode, bool batch, double templateHash);

// Gives material `index` of the assembler the segment's texture and blend factors: a copy of the
// template made on first use, set up again only when its hash changed.
void updateMaterial(pellum2d::renderer::CustomAssembler* assembler, std::size_t index,
                    pellum2d::renderer::EffectVariant* templateEffect, pellum2d::renderer::Texture* texture,
                    BlendFactors factors, double hash);

} // namespace segment
} // namespace dragonBones
