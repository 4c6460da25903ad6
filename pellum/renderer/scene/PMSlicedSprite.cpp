// The nine-slice grid's local positions.
#include "renderer/scene/PMSlicedSprite.h"

namespace pellum2d {
namespace renderer {

namespace {

// Turns eight alternating x and y values into the 16 positions of a grid, row by row, for both
// sprite classes: vertex 6 is row 1, column 2, so it takes x from local[4] and y from local[3].
void writeGrid(float* floats, size_t stride, const float* local, bool withZ)
{
    for (size_t r = 0; r < 4; ++r) {
        const float y = local[2 * r + 1];
        for (size_t c = 0; c < 4; ++c) {
            float* position = floats + stride * (4 * r + c);
            position[0] = local[2 * c];
            position[1] = y;
            // In 2D the float after y may hold other vertex data, so it is left alone.
            if (withZ) {
                position[2] = 0.0f;
            }
        }
    }
}

} // namespace

void SlicedSprite2D::generateWorldVertices()
{
    RenderData* data = generationTarget(16, 2, 8);
    if (data != nullptr) {
        writeGrid(reinterpret_cast<float*>(data->getVertices()), floatStride(), _localData, false);
    }
}

void SlicedSprite3D::generateWorldVertices()
{
    RenderData* data = generationTarget(16, 3, 8);
    if (data != nullptr) {
        writeGrid(reinterpret_cast<float*>(data->getVertices()), floatStride(), _localData, true);
    }
}

} // namespace renderer
} // namespace pellum2d
