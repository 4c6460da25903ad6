// The 2D quad fill.
#include "renderer/scene/PMSimpleSprite2D.h"

#include <cstring>

#include "math/Mat4.h"
#include "renderer/scene/PMMeshBuffer.h"
#include "renderer/scene/PMModelBatcher.h"
#include "renderer/scene/PMNodeProxy.h"

namespace pellum2d {
namespace renderer {

void SimpleSprite2D::fillBuffers(NodeProxy* node, ModelBatcher* batcher, size_t index)
{
    RenderData* data = _datas != nullptr ? _datas->getRenderData(0) : nullptr;
    if (data == nullptr || _vfmt == nullptr) {
        return;
    }
    const uint32_t bytesPerVertex = _bytesPerVertex;
    if (data->getVBytes() < 4 * static_cast<size_t>(bytesPerVertex) || data->getIBytes() < 12) {
        reportBadGeometry("a simple sprite needs 4 vertices and 6 indices", index);
        return;
    }
    // Read once: the script may write these at any time, and the check must hold for the
    // very values that are rebased.
    uint16_t src[6];
    std::memcpy(src, data->getIndices(), sizeof(src));
    if ((src[0] | src[1] | src[2] | src[3] | src[4] | src[5]) > 3) {
        reportBadGeometry("an index points outside its vertices", index);
        return;
    }
    uint8_t* vertices = data->getVertices();
    if (verticesDirty(node)) {
        // The positions are the first two floats of each vertex.
        const size_t stride = bytesPerVertex & ~3u;
        if (_localLen >= 16 && stride >= 8 && reinterpret_cast<uintptr_t>(vertices) % 4 == 0) {
            const Mat4* world = node != nullptr ? node->getWorldMatrix() : nullptr;
            const float* m = world != nullptr ? world->m : Mat4::IDENTITY.m;
            const float l = _localData[0], b = _localData[1], r = _localData[2], t = _localData[3];
            const float corners[4][2] = {{l, b}, {r, b}, {l, t}, {r, t}};
            for (size_t v = 0; v < 4; ++v) {
                auto* position = reinterpret_cast<float*>(vertices + v * stride);
                const float x = corners[v][0], y = corners[v][1];
                position[0] = m[0] * x + m[4] * y + m[12];
                position[1] = m[1] * x + m[5] * y + m[13];
            }
        }
        disableDirty(DIRTY_VERTICES);
    }

    MeshBuffer* buffer = batcher->getBuffer(_vfmt);
    const RequestOffsets& offsets =
        batcher->getCurrentBuffer() == buffer ? buffer->requestStatic(4, 6) : buffer->request(4, 6);
    std::memcpy(reinterpret_cast<uint8_t*>(buffer->getVertexData()) + offsets.vertexByte, vertices,
                4 * static_cast<size_t>(bytesPerVertex));
    uint16_t* dst = buffer->getIndexData() + offsets.indexSlot;
    const uint16_t first = static_cast<uint16_t>(offsets.firstVertex);
    for (size_t k = 0; k < 6; ++k) {
        dst[k] = static_cast<uint16_t>(src[k] + first);
    }
}

} // namespace renderer
} // namespace pellum2d
