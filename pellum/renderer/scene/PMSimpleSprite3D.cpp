// The 3D quad's local positions.
#include "renderer/scene/PMSimpleSprite3D.h"

namespace pellum2d {
namespace renderer {

// Writes the quad's untransformed corners as x, y, z into the first three floats of each vertex,
// or nothing when there is no target.
void SimpleSprite3D::generateWorldVertices()
{
    RenderData* data = generationTarget(4, 3, 4);
    if (data == nullptr) {
        return;
    }
    auto* floats = reinterpret_cast<float*>(data->getVertices());
    const size_t s = floatStride();
    const float l = _localData[0], b = _localData[1], r = _localData[2], t = _localData[3];
    // Local data 0, 0, 10, 20 puts vertex 2 at (0, 20, 0).
    const float corners[4][2] = {{l, b}, {r, b}, {l, t}, {r, t}};
    for (size_t v = 0; v < 4; ++v) {
        float* position = floats + s * v;
        position[0] = corners[v][0];
        position[1] = corners[v][1];
        position[2] = 0.0f;
    }
}

} // namespace renderer
} // namespace pellum2d
