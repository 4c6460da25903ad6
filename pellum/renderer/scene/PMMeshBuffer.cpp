// Mesh buffers: growth of the CPU stores, the 65,535-vertex pairs of GL buffers and the upload.
#include "renderer/scene/PMMeshBuffer.h"

#include <new>
#include <stdexcept>

#include "base/PMLog.h"

#include "renderer/gfx/PMIndexBuffer.h"
#include "renderer/gfx/PMVertexBuffer.h"
#include "renderer/gfx/PMVertexFormat.h"
#include "renderer/scene/PMModelBatcher.h"
#include "renderer/scene/PMRenderFlow.h"

namespace pellum2d {
namespace renderer {

// Collects a frame's vertices and indices in two CPU stores and copies the used part to GL
// buffers. A request that fits only advances the offsets; otherwise makeRoom switches pairs if
// needed and then grows the stores. The same stores serve every pair, so their content must be
// uploaded before a switch rewinds the offsets. reset starts the next round from the first pair.
MeshBuffer::MeshBuffer(ModelBatcher* batcher, VertexFormat* format)
    : _format(format), _batcher(batcher)
{
    if (_format != nullptr) {
        _format->retain();
    }
    _bytesPerVertex = format != nullptr ? static_cast<uint32_t>(format->getBytes()) : 0;
    addPair();
    _currentVB = _vertexBuffers.at(0);
    _currentIB = _indexBuffers.at(0);
    // Bytes per vertex x 4,096 words: room for INIT_VERTEX_COUNT vertices.
    _vertexData.resize(static_cast<size_t>(_bytesPerVertex) * (INIT_VERTEX_COUNT / 4));
    _indexData.resize(INIT_INDEX_SLOTS);
    // Capacity in bytes, at 4 per float: a 20-byte format starts with 81,920 floats, which is
    // 327,680 bytes or 16,384 vertices.
    _vertexBytes = _vertexData.size() * 4;
    _indexSlots = _indexData.size();
}

MeshBuffer::~MeshBuffer()
{
    for (VertexBuffer* vb : _vertexBuffers) {
        vb->destroy();
    }
    for (IndexBuffer* ib : _indexBuffers) {
        ib->destroy();
    }
    _vertexBuffers.clear();
    _indexBuffers.clear();
    if (_format != nullptr) {
        _format->release();
    }
}

void MeshBuffer::addPair()
{
    RenderFlow* flow = _batcher != nullptr ? _batcher->getFlow() : nullptr;
    DeviceGraphics* device = flow != nullptr ? flow->getDevice() : nullptr;
    auto* vb = new VertexBuffer();
    vb->init(device, _format, Usage::DYNAMIC, nullptr, 0, 0);
    _vertexBuffers.pushBack(vb);
    // The vector keeps the buffer alive from here, so the creation reference is given up.
    vb->release();
    auto* ib = new IndexBuffer();
    ib->init(device, IndexFormat::UINT16, Usage::STATIC, nullptr, 0, 0);
    _indexBuffers.pushBack(ib);
    ib->release();
}

const RequestOffsets* MeshBuffer::request(uint32_t vertexCount, uint32_t indexCount)
{
    if (_batcher->getCurrentBuffer() != this) {
        // The flush must come before the new buffer becomes current, since the open batch's
        // geometry lies in the previous one.
        _batcher->flush();
        _batcher->setCurrentBuffer(this);
    }
    return requestStatic(vertexCount, indexCount);
}

bool MeshBuffer::makeRoom(uint32_t vertexCount, uint32_t indexCount)
{
    // Runs first because a switch sets the offsets back to zero, and the ends computed below
    // depend on them.
    checkAndSwitchBuffer(vertexCount);
    const uint64_t byteEnd = _byteOffset + static_cast<uint64_t>(vertexCount) * _bytesPerVertex;
    const uint64_t indexEnd = static_cast<uint64_t>(_indexOffset) + indexCount;
    try {
        if (byteEnd > _vertexData.size() * 4) {
            uint64_t words = _vertexData.size() > 0 ? _vertexData.size() : 1;
            // From 81,920 words, an end at 700,000 bytes doubles twice: 163,840 words hold 655,360
            // bytes, which is too few, and 327,680 words hold 1,310,720. Resizing can move the
            // store, so pointers from getVertexData taken earlier are no longer valid.
            do {
                words *= 2;
            } while (words * 4 < byteEnd);
            _vertexData.resize(static_cast<size_t>(words));
            _vertexBytes = _vertexData.size() * 4;
        }
        if (indexEnd > _indexData.size()) {
            uint64_t slots = _indexData.size() > 0 ? _indexData.size() : 1;
            do {
                slots *= 2;
            } while (slots < indexEnd);
            _indexData.resize(static_cast<size_t>(slots));
            _indexSlots = _indexData.size();
        }
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    // When a resize throws, its capacity field keeps the old value, so this test fails and the
    // request is refused with the offsets unadvanced. Growth of the vertex store stays even if the
    // index store then fails.
    if (byteEnd <= _vertexBytes && indexEnd <= _indexSlots) {
        return true;
    }
    if (!_reportedRefusal) {
        _reportedRefusal = true;
        log("MeshBuffer: no memory for %u more vertices of %u bytes and %u indices; that geometry is not drawn",
            vertexCount, _bytesPerVertex, indexCount);
    }
    return false;
}

void MeshBuffer::checkAndSwitchBuffer(uint32_t vertexCount)
{
    // An empty pair is as good as a new one: moving on would only leave it unused.
    if (_vertexOffset == 0 ||
        static_cast<uint64_t>(_vertexOffset) + vertexCount <= MAX_VERTICES_PER_PAIR) {
        return;
    }
    // With 60,000 vertices used, 5,535 more still fit and 5,536 do not. Upload and flush need the
    // old offsets and buffers, so switchBuffer comes last.
    uploadData();
    _batcher->flush();
    switchBuffer();
}

void MeshBuffer::switchBuffer()
{
    ++_bufferIndex;
    _byteOffset = 0;
    _vertexOffset = 0;
    _indexStart = 0;
    _indexOffset = 0;
    // Pairs added in earlier frames are used again; a new one is made only past the last.
    if (_bufferIndex >= _vertexBuffers.size()) {
        addPair();
    }
    _currentVB = _vertexBuffers.at(_bufferIndex);
    _currentIB = _indexBuffers.at(_bufferIndex);
}

void MeshBuffer::uploadData()
{
    // Only the used range is copied, from the start of each store; an index takes 2 bytes.
    _currentVB->update(0, _vertexData.data(), _byteOffset);
    _currentIB->update(0, _indexData.data(), static_cast<size_t>(_indexOffset) * 2);
}

void MeshBuffer::reset()
{
    _bufferIndex = 0;
    _currentVB = _vertexBuffers.at(0);
    _currentIB = _indexBuffers.at(0);
    _byteOffset = 0;
    _vertexOffset = 0;
    _indexOffset = 0;
    _indexStart = 0;
}

} // namespace renderer
} // namespace pellum2d
