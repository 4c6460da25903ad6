// SimpleSprite3D: one quad at z = 0 from the rectangle of its local data, taken to world space
// in 3D (with the perspective divide) when dirty.
#pragma once

#include "renderer/scene/PMAssemblerSprite.h"

namespace pellum2d {
namespace renderer {

class SimpleSprite3D : public AssemblerSprite {
public:
    SimpleSprite3D() = default;
    ~SimpleSprite3D() override = default;

    void generateWorldVertices() override;
};

} // namespace renderer
} // namespace pellum2d
