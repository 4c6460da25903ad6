// What the real-time and the cached armature displays share when they hand their geometry to a
// node's custom assembler: the GL blend factors of a blend mode, the material hash of a segment,
// the effect variant of each segment, and room in the shared mesh buffer for one block of
// vertices and indices. Internal to the DragonBones displays.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pellum2d {
namespace middleware {
class MeshBuffer;
class Texture2D;
} // namespace middleware
namespace renderer {
class CustomAssembler;
class EffectVariant;
class Texture;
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
pellum2d::renderer::Texture* nativeTexture(const pellum2d::middleware::Texture2D* texture);
// The GL name by which segments tell textures apart.
std::uint32_t textureName(const pellum2d::renderer::Texture* texture);

// texture + (blend mode << 16) + (batch << 24) + (template hash << 25), in 32-bit arithmetic.
double materialHash(std::uint32_t textureName, int blendMode, bool batch, double templateHash);

// Gives material `index` of the assembler the segment's texture and blend factors: a copy of the
// template made on first use, set up again only when its hash changed.
void updateMaterial(pellum2d::renderer::CustomAssembler* assembler, std::size_t index,
                    pellum2d::renderer::EffectVariant* templateEffect, pellum2d::renderer::Texture* texture,
                    BlendFactors factors, double hash);

// Room for vertexBytes more vertex bytes and indexBytes more index bytes in the buffer's current
// GPU pair. When either would pass its pair's limit, what was written goes to the GPU and both
// restart at 0 in the next pair: true then, and a draw must start anew.
bool reserve(pellum2d::middleware::MeshBuffer* buffer, std::size_t vertexBytes, std::size_t indexBytes);

} // namespace segment
} // namespace dragonBones
