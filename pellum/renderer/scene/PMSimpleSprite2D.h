// SimpleSprite2D: one quad from the rectangle left, bottom, right, top of its local data, taken
// to world space in 2D when dirty and copied as 4 vertices and 6 indices: the sprite fill that
// most of a 2D game's draws go through, kept to a copy and six index writes when clean.
#pragma once

#include "renderer/scene/PMAssemblerSprite.h"

namespace pellum2d {
namespace renderer {

class SimpleSprite2D : public AssemblerSprite {
public:
    SimpleSprite2D() = default;
    ~SimpleSprite2D() override = default;

    void fillBuffers(NodeProxy* node, ModelBatcher* batcher, size_t index) override;
};

} // namespace renderer
} // namespace pellum2d
