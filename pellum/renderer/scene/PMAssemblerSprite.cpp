// Sprite assembler base: local data, the dirty test and the transform in place.
#include "renderer/scene/PMAssemblerSprite.h"

#include "base/PMLog.h"
#include "jswrapper/SeApi.h"
#include "math/Mat4.h"
#include "renderer/scene/PMMemPool.h"
#include "renderer/scene/PMMeshBuffer.h"
#include "renderer/scene/PMModelBatcher.h"
#include "renderer/scene/PMNodeProxy.h"

namespace pellum2d {
namespace renderer {

// Makes a sprite's positions in the script's own vertex array and copies them out already in world
// space. When the dirty test asks for it, fillBuffers runs generateWorldVertices and then
// calculateWorldVertices, which transforms in place what the array holds. The result stays there,
// so a clean frame only copies. The local data is read through a raw pointer, so its script object
// stays rooted and referenced while held.
AssemblerSprite::~AssemblerSprite()
{
    if (_localObj != nullptr) {
        _localObj->unroot();
        _localObj->decRef();
    }
}

bool AssemblerSprite::setLocalData(se::Object* localData)
{
    if (localData == nullptr || localData == _localObj) {
        return true;
    }
    uint8_t* data = nullptr;
    size_t length = 0;
    const bool ok = localData->isTypedArray() ? localData->getTypedArrayData(&data, &length)
                                              : localData->isArrayBuffer() && localData->getArrayBufferData(&data, &length);
    if (!ok || reinterpret_cast<uintptr_t>(data) % 4 != 0) {
        log("AssemblerSprite::setLocalData: the local data needs a typed array of floats");
        return false;
    }
    localData->root();
    localData->incRef();
    if (_localObj != nullptr) {
        _localObj->unroot();
        _localObj->decRef();
    }
    _localObj = localData;
    _localData = reinterpret_cast<float*>(data);
    // Kept in bytes, so generationTarget compares it with floats * 4: four floats need 16.
    _localLen = data != nullptr ? length : 0;
    return true;
}

bool AssemblerSprite::verticesDirty(const NodeProxy* node) const
{
    const uint32_t* flags = node != nullptr ? node->getDirtyFlags() : nullptr;
    // A missing dirty word counts as 0, so without either word the positions are taken as clean.
    return verticesDirty(_dirtyFlag != nullptr ? *_dirtyFlag : 0, flags != nullptr ? *flags : 0);
}

RenderData* AssemblerSprite::generationTarget(size_t vertices, size_t components, size_t floats) const
{
    if (_datas == nullptr || _vfmt == nullptr || _localLen < floats * 4 || _bytesPerVertex % 4 != 0 ||
        _bytesPerVertex < components * 4) {
        return nullptr;
    }
    RenderData* data = _datas->getRenderData(0);
    // Four vertices of 20 bytes need 80 bytes here, and the data must be aligned because positions
    // are written as floats.
    if (data == nullptr || data->getVBytes() < vertices * _bytesPerVertex ||
        reinterpret_cast<uintptr_t>(data->getVertices()) % 4 != 0) {
        return nullptr;
    }
    return data;
}

void AssemblerSprite::calculateWorldVertices(const Mat4& matrix)
{
    if (_datas == nullptr || _vfmt == nullptr) {
        return;
    }
    if (_bytesPerVertex > 0 && _bytesPerVertex % 4 == 0) {
        for (size_t i = 0; i < _iaDatas.size(); ++i) {
            RenderData* data = renderDataOf(i);
            if (data == nullptr || reinterpret_cast<uintptr_t>(data->getVertices()) % 4 != 0) {
                continue;
            }
            // Only a slice that lies inside its render data is transformed.
            const IARenderData& record = _iaDatas[i];
            const int64_t avail = static_cast<int64_t>(data->getVBytes() / _bytesPerVertex);
            const int64_t start = record.verticesStart;
            const int64_t count = record.verticesCount < 0 ? avail - start : record.verticesCount;
            // The same range rule as resolveSlice, but a bad record is skipped silently and the
            // others are still transformed.
            if (start < 0 || count < 0 || start + count > avail) {
                continue;
            }
            // The start is scaled in bytes before the cast and the position offset is added in
            // floats after it: start 4 at 20 bytes per vertex is byte 80.
            auto* first = reinterpret_cast<float*>(data->getVertices() + static_cast<size_t>(start) * _bytesPerVertex) +
                          _posOffset;
            transformPositions(first, static_cast<uint32_t>(count), _bytesPerVertex / 4, matrix.m);
        }
    }
    // Clears only the sprite's own bit; the node's flags, which verticesDirty also tests, are left
    // as they are.
    disableDirty(DIRTY_VERTICES);
}

void AssemblerSprite::fillBuffers(NodeProxy* node, ModelBatcher* batcher, size_t index)
{
    if (_datas == nullptr || _vfmt == nullptr || _bytesPerVertex == 0 || index >= _iaDatas.size()) {
        return;
    }
    Slice slice;
    if (!resolveSlice(index, _bytesPerVertex, &slice)) {
        return;
    }
    MeshBuffer* buffer = batcher->getBuffer(_vfmt);
    if (verticesDirty(node)) {
        // Has to run before the transform, which overwrites its own input: a second pass over the
        // same positions would apply the matrix twice. Both calls work on the whole sprite, not
        // just on record index.
        generateWorldVertices();
        const Mat4* world = node != nullptr ? node->getWorldMatrix() : nullptr;
        calculateWorldVertices(world != nullptr ? *world : Mat4::IDENTITY);
    }
    size_t vertexByte = 0;
    // No transform follows, as the copied positions are already in world space. If the buffer
    // refuses the room, nothing is copied.
    copySlice(buffer, slice, _bytesPerVertex, &vertexByte);
}

} // namespace renderer
} // namespace pellum2d
