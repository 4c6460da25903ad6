// The 2D quad fill.
#include "renderer/scene/PMSimpleSprite2D.h"

#include <cstring>

#include "math/Mat4.h"
#include "renderer/scene/PMMemPool.h"
#include "renderer/scene/PMMeshBuffer.h"
#include "renderer/scene/PMModelBatcher.h"
#include "renderer/scene/PMNodeProxy.h"

namespace pellum2d {
namespace renderer {

namespace {

// Every 16-bit lane of a word holding quad indices, each at most 3.
constexpr uint64_t NOT_QUAD_INDEX = 0xFFFCFFFCFFFCFFFCull;
// Adds a value to each 16-bit lane at once.
constexpr uint64_t EACH_LANE = 0x0001000100010001ull;

} // namespace

void SimpleSprite2D::handle(NodeProxy* node, ModelBatcher* batcher, Scene* scene)
{
    if (batcher == nullptr || node == nullptr) {
        return;
    }
    if (!fillJoiningQuad(node, batcher)) {
        batcher->commit(node, this, node->getCullingMask());
    }
}

// Calls nothing, so that the common case needs no saved registers and no stack frame.
__attribute__((always_inline)) inline bool SimpleSprite2D::fillJoiningQuad(NodeProxy* node, ModelBatcher* batcher)
{
    // The commit's own steps for a single record that joins the open batch: no break, no
    // model matrix, and no opacity to rewrite (the commit does that).
    const uint32_t cullingMask = node->getCullingMask();
    if (_iaDatas.size() != 1 || _useModel || !batcher->joinsOpenBatch(_firstEffect, cullingMask, _vfmt)) {
        return false;
    }
    const uint32_t* nodeWord = node->getDirtyFlags();
    const uint32_t nodeFlags = nodeWord != nullptr ? *nodeWord : 0;
    const uint32_t ownFlags = _dirtyFlag != nullptr ? *_dirtyFlag : 0;
    if (((ownFlags & DIRTY_OPACITY) != 0 || (nodeFlags & OPACITY_UPDATED) != 0) && !_ignoreOpacityFlag) {
        return false;
    }
    // What the fill would report or grow for goes through the commit too.
    RenderData* data = _datas != nullptr ? _datas->getRenderData(0) : nullptr;
    const uint32_t bytesPerVertex = _bytesPerVertex;
    if (data == nullptr || bytesPerVertex != 20 || data->getVBytes() < 80 || data->getIBytes() < 12) {
        return false;
    }
    uint64_t head = 0;
    uint32_t tail = 0;
    MeshBuffer* buffer = batcher->getCurrentBuffer();
    RequestOffsets offsets;
    if (!readQuadIndices(data, &head, &tail) || !buffer->requestInPlace(4, 6, &offsets)) {
        return false;
    }
    uint8_t* vertices = data->getVertices();
    if (verticesDirty(ownFlags, nodeFlags)) {
        generateQuad(node, vertices, bytesPerVertex);
    }
    std::memcpy(reinterpret_cast<uint8_t*>(buffer->getVertexData()) + offsets.vertexByte, vertices, 80);
    writeIndices(buffer->getIndexData() + offsets.indexSlot, head, tail, offsets.firstVertex);
    batcher->hintQuad(this, node, _datas, vertices, data->getIndices(), _dirtyFlag);
    return true;
}

void SimpleSprite2D::fillBuffers(NodeProxy* node, ModelBatcher* batcher, size_t index)
{
    if (_vfmt == nullptr || _bytesPerVertex == 0) {
        return;
    }
    const uint32_t* nodeWord = node != nullptr ? node->getDirtyFlags() : nullptr;
    MeshBuffer* buffer = batcher->getBuffer(_vfmt);
    fillQuad(node, buffer, batcher->getCurrentBuffer() == buffer, nodeWord != nullptr ? *nodeWord : 0,
             _dirtyFlag != nullptr ? *_dirtyFlag : 0, index);
}

__attribute__((always_inline)) inline void SimpleSprite2D::fillQuad(NodeProxy* node, MeshBuffer* buffer, bool current,
                                                                    uint32_t nodeFlags, uint32_t ownFlags, size_t index)
{
    RenderData* data = _datas != nullptr ? _datas->getRenderData(0) : nullptr;
    if (data == nullptr) {
        return;
    }
    const uint32_t bytesPerVertex = _bytesPerVertex;
    if (data->getVBytes() < 4 * static_cast<size_t>(bytesPerVertex) || data->getIBytes() < 12) {
        reportBadGeometry("a simple sprite needs 4 vertices and 6 indices", index);
        return;
    }
    // Read once: the script may write these at any time, and the check must hold for the
    // very values that are rebased.
    uint64_t head = 0;
    uint32_t tail = 0;
    if (!readQuadIndices(data, &head, &tail)) {
        reportBadGeometry("an index points outside its vertices", index);
        return;
    }
    uint8_t* vertices = data->getVertices();
    if (verticesDirty(ownFlags, nodeFlags)) {
        generateQuad(node, vertices, bytesPerVertex);
    }
    const RequestOffsets* offsets = current ? buffer->requestStatic(4, 6) : buffer->request(4, 6);
    if (offsets == nullptr) {
        return;
    }
    std::memcpy(reinterpret_cast<uint8_t*>(buffer->getVertexData()) + offsets->vertexByte, vertices,
                4 * static_cast<size_t>(bytesPerVertex));
    writeIndices(buffer->getIndexData() + offsets->indexSlot, head, tail, offsets->firstVertex);
}

__attribute__((always_inline)) inline void SimpleSprite2D::generateQuad(NodeProxy* node, uint8_t* vertices,
                                                                        uint32_t bytesPerVertex)
{
    // The positions are the first two floats of each vertex.
    const size_t stride = bytesPerVertex & ~3u;
    if (_localLen >= 16 && stride >= 8 && reinterpret_cast<uintptr_t>(vertices) % 4 == 0) {
        const Mat4* world = node != nullptr ? node->getWorldMatrix() : nullptr;
        const float* m = world != nullptr ? world->m : Mat4::IDENTITY.m;
        const float l = _localData[0], b = _localData[1], r = _localData[2], t = _localData[3];
        // Each product serves two corners; the sums keep the order m0 x + m4 y + m12.
        const float xl = m[0] * l, xr = m[0] * r, xb = m[4] * b, xt = m[4] * t;
        const float yl = m[1] * l, yr = m[1] * r, yb = m[5] * b, yt = m[5] * t;
        const float tx = m[12], ty = m[13];
        auto* p0 = reinterpret_cast<float*>(vertices);
        auto* p1 = reinterpret_cast<float*>(vertices + stride);
        auto* p2 = reinterpret_cast<float*>(vertices + 2 * stride);
        auto* p3 = reinterpret_cast<float*>(vertices + 3 * stride);
        p0[0] = xl + xb + tx;
        p0[1] = yl + yb + ty;
        p1[0] = xr + xb + tx;
        p1[1] = yr + yb + ty;
        p2[0] = xl + xt + tx;
        p2[1] = yl + yt + ty;
        p3[0] = xr + xt + tx;
        p3[1] = yr + yt + ty;
    }
    disableDirty(DIRTY_VERTICES);
}

__attribute__((always_inline)) inline bool SimpleSprite2D::readQuadIndices(const RenderData* data, uint64_t* head,
                                                                           uint32_t* tail)
{
    std::memcpy(head, data->getIndices(), sizeof(*head));
    std::memcpy(tail, data->getIndices() + sizeof(*head), sizeof(*tail));
    return ((*head | *tail) & NOT_QUAD_INDEX) == 0;
}

__attribute__((always_inline)) inline void SimpleSprite2D::writeIndices(uint16_t* target, uint64_t head, uint32_t tail,
                                                                        uint32_t firstVertex)
{
    // The pair has room for the quad's 4 vertices, so firstVertex + 3 fits 16 bits and no lane
    // carries into the next.
    const uint64_t lanes = firstVertex * EACH_LANE;
    head += lanes;
    tail += static_cast<uint32_t>(lanes);
    std::memcpy(target, &head, sizeof(head));
    std::memcpy(target + 4, &tail, sizeof(tail));
}

} // namespace renderer
} // namespace pellum2d
