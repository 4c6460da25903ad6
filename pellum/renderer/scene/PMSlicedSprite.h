// Nine-slice sprites: a 4 x 4 grid of vertices from the four column positions (even indices of
// the local data) and the four row positions (odd indices). Vertex 4r + c sits at column c of
// row r; the script's indices draw the nine cells. SlicedSprite2D writes 2-float positions,
// SlicedSprite3D adds z = 0 for a 3D transform.
#pragma once

#include "renderer/scene/PMAssemblerSprite.h"

namespace pellum2d {
namespace renderer {

class SlicedSprite2D : public AssemblerSprite {
public:
    SlicedSprite2D() = default;
    ~SlicedSprite2D() override = default;

    void generateWorldVertices() override;
};

class SlicedSprite3D : public AssemblerSprite {
public:
    SlicedSprite3D() = default;
    ~SlicedSprite3D() override = default;

    void generateWorldVertices() override;
};

} // namespace renderer
} // namespace pellum2d
