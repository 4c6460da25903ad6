// MeshBuffer: the batcher's per-vertex-format geometry store for one frame. Assemblers request
// room and write vertices and 16-bit indices into two CPU stores that grow by doubling; the used
// range goes to the current pair of GL buffers once per frame. A pair holds at most 65,535
// vertices, so that every index of it fits 16 bits; a request that would pass that moves on to
// the next pair (closing the open batch). Geometry of every format with the same layout shares
// one buffer, which holds a reference on the first such format. A request the stores cannot
// grow for is refused: that geometry is not drawn.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/PMVector.h"

namespace pellum2d {
namespace renderer {

class ModelBatcher;
class VertexFormat;
class VertexBuffer;
class IndexBuffer;

// Where one request's geometry goes.
struct RequestOffsets {
    // Byte offset in the vertex data where the caller writes its vertices.
    size_t vertexByte = 0;
    // Position in the index data where it writes its indices.
    uint32_t indexSlot = 0;
    // Number of its first vertex, added to its local indices.
    uint32_t firstVertex = 0;
};

class MeshBuffer {
public:
    static constexpr uint32_t MAX_VERTICES_PER_PAIR = 65535;
    static constexpr uint32_t INIT_VERTEX_COUNT = 16384;
    static constexpr uint32_t INIT_INDEX_SLOTS = 24576;

    MeshBuffer(ModelBatcher* batcher, VertexFormat* format);
    ~MeshBuffer();
    MeshBuffer(const MeshBuffer&) = delete;
    MeshBuffer& operator=(const MeshBuffer&) = delete;

    // Makes this the batcher's current buffer (closing a batch open in another one), then
    // reserves room as requestStatic does.
    const RequestOffsets* request(uint32_t vertexCount, uint32_t indexCount);
    // Where the geometry goes, or null (nothing reserved) when the stores cannot take it.
    // Inline: every sprite of a frame passes here. The pair switch and the growth of the
    // stores are the rare cases, out of line.
    const RequestOffsets* requestStatic(uint32_t vertexCount, uint32_t indexCount)
    {
        if (_vertexOffset + static_cast<uint64_t>(vertexCount) > MAX_VERTICES_PER_PAIR ||
            _byteOffset + static_cast<uint64_t>(vertexCount) * _bytesPerVertex > _vertexBytes ||
            static_cast<uint64_t>(_indexOffset) + indexCount > _indexSlots) {
            if (!makeRoom(vertexCount, indexCount)) {
                return nullptr;
            }
        }
        _offsets.vertexByte = _byteOffset;
        _offsets.indexSlot = _indexOffset;
        _offsets.firstVertex = _vertexOffset;
        _vertexOffset += vertexCount;
        _indexOffset += indexCount;
        _byteOffset += static_cast<uint64_t>(vertexCount) * _bytesPerVertex;
        return &_offsets;
    }
    // requestStatic when it needs neither the next pair nor growth; false, reserving nothing,
    // otherwise.
    bool requestInPlace(uint32_t vertexCount, uint32_t indexCount, RequestOffsets* out)
    {
        const uint32_t vertexOffset = _vertexOffset;
        const uint32_t indexOffset = _indexOffset;
        const uint64_t byteOffset = _byteOffset;
        const uint64_t byteEnd = byteOffset + static_cast<uint64_t>(vertexCount) * _bytesPerVertex;
        if (vertexOffset + static_cast<uint64_t>(vertexCount) > MAX_VERTICES_PER_PAIR || byteEnd > _vertexBytes ||
            indexOffset + static_cast<uint64_t>(indexCount) > _indexSlots) {
            return false;
        }
        out->vertexByte = byteOffset;
        out->indexSlot = indexOffset;
        out->firstVertex = vertexOffset;
        _vertexOffset = vertexOffset + vertexCount;
        _indexOffset = indexOffset + indexCount;
        _byteOffset = byteEnd;
        return true;
    }
    // Moves to the next pair when the vertices would not fit the current one.
    void checkAndSwitchBuffer(uint32_t vertexCount);
    void switchBuffer();
    void uploadData();
    // Back to the first pair with nothing used; capacities and pairs stay.
    void reset();

    float* getVertexData() { return _vertexData.data(); }
    uint16_t* getIndexData() { return _indexData.data(); }
    VertexFormat* getFormat() const { return _format; }
    uint32_t getBytesPerVertex() const { return _bytesPerVertex; }
    uint64_t getByteOffset() const { return _byteOffset; }
    uint32_t getVertexOffset() const { return _vertexOffset; }
    uint32_t getIndexOffset() const { return _indexOffset; }
    uint32_t getIndexStart() const { return _indexStart; }
    void setIndexStart(uint32_t start) { _indexStart = start; }
    size_t getVertexWords() const { return _vertexData.size(); }
    size_t getIndexSlots() const { return _indexData.size(); }
    size_t getBufferIndex() const { return _bufferIndex; }
    size_t getPairCount() const { return _vertexBuffers.size(); }
    VertexBuffer* getCurrentVB() const { return _currentVB; }
    IndexBuffer* getCurrentIB() const { return _currentIB; }

private:
    void addPair();
    // Moves to the next pair when needed and grows the stores (doubling) to take the request;
    // false (reported once) when they cannot grow that far.
    bool makeRoom(uint32_t vertexCount, uint32_t indexCount);

    std::vector<float> _vertexData;
    std::vector<uint16_t> _indexData;
    // The two stores' capacities (bytes, indices), read by every request.
    uint64_t _vertexBytes = 0;
    uint64_t _indexSlots = 0;
    VertexFormat* _format = nullptr;
    uint32_t _bytesPerVertex = 0;
    uint64_t _byteOffset = 0;
    uint32_t _vertexOffset = 0;
    uint32_t _indexOffset = 0;
    uint32_t _indexStart = 0;
    ModelBatcher* _batcher = nullptr;
    size_t _bufferIndex = 0;
    Vector<VertexBuffer*> _vertexBuffers;
    Vector<IndexBuffer*> _indexBuffers;
    VertexBuffer* _currentVB = nullptr;
    IndexBuffer* _currentIB = nullptr;
    RequestOffsets _offsets;
    bool _reportedRefusal = false;
};

} // namespace renderer
} // namespace pellum2d
