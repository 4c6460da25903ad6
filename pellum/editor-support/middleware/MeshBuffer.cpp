// Per-format vertex and index buffers of the middleware objects.
#include "editor-support/middleware/MeshBuffer.h"

#include "renderer/gfx/PMDeviceGraphics.h"
#include "renderer/gfx/PMIndexBuffer.h"
#include "renderer/gfx/PMVertexBuffer.h"
#include "renderer/gfx/PMVertexFormat.h"

namespace pellum2d {
namespace middleware {

// Gathers the vertices and indices of one vertex format in two CPU byte buffers and copies them
// into a growing list of GPU buffer pairs. Writers reserve room through checkSpace on the byte
// buffers, and a reservation past the vertex limit switches pairs from inside that call. Bytes of
// the current pair stay on the CPU until uploadVB and uploadIB run, so a frame begins with reset
// and ends with both uploads. Pairs survive reset and are filled again in later frames.
MeshBuffer::MeshBuffer(int formatCode) : MeshBuffer(formatCode, DEFAULT_INDEX_BYTES, MAX_VERTEX_COUNT) {}

// The vertex size is worked out from the parameter, because _formatCode is declared last and so is
// not yet set when _vertexData is built.
MeshBuffer::MeshBuffer(int formatCode, size_t indexBytes, size_t vertexCount)
    : _vertexData(static_cast<size_t>(formatCode == VF_XYUVCC ? VF_XYUVCC : VF_XYUVC) * vertexCount * 4),
      _indexData(indexBytes),
      _formatCode(formatCode == VF_XYUVCC ? VF_XYUVCC : VF_XYUVC)
{
    // With 20-byte vertices this is 65535 * 20 = 1310700 bytes; a reservation ending exactly there
    // still fits the pair.
    _vertexData.setMaxSize(getVertexBytes() * MAX_VERTEX_COUNT);
    _indexData.setMaxSize(INDEX_LIMIT_BYTES);
    // Runs inside the caller's checkSpace, so base indices must be taken from the write position
    // after that call, not before it.
    _vertexData.setFullCallback([this] { moveToNextPair(); });
    addIndexBuffer();
    addVertexBuffer();
}

MeshBuffer::~MeshBuffer()
{
    for (auto* buffer : _glIndexBuffers) {
        buffer->release();
    }
    for (auto* buffer : _glVertexBuffers) {
        buffer->release();
    }
    _glIndexBuffers.clear();
    _glVertexBuffers.clear();
}

renderer::VertexFormat* MeshBuffer::vertexFormat() const
{
    return _formatCode == VF_XYUVCC ? &renderer::VertexFormat::XY_UV_Two_Color
                                    : &renderer::VertexFormat::XY_UV_Color;
}

size_t MeshBuffer::getVertexBytes() const
{
    return _formatCode == VF_XYUVCC ? 24 : 20;
}

void MeshBuffer::addIndexBuffer()
{
    auto* buffer = new renderer::IndexBuffer();
    buffer->init(renderer::DeviceGraphics::getInstance(), renderer::IndexFormat::UINT16,
                 renderer::Usage::STATIC, nullptr, 0,
                 static_cast<uint32_t>(_indexData.getCapacity()) / 2);
    _glIndexBuffers.push_back(buffer);
}

void MeshBuffer::addVertexBuffer()
{
    renderer::VertexFormat* format = vertexFormat();
    auto* buffer = new renderer::VertexBuffer();
    buffer->init(renderer::DeviceGraphics::getInstance(), format, renderer::Usage::DYNAMIC, nullptr, 0,
                 static_cast<uint32_t>(_vertexData.getCapacity()) / static_cast<uint32_t>(format->getBytes()));
    _glVertexBuffers.push_back(buffer);
}

void MeshBuffer::uploadVB()
{
    const size_t length = _vertexData.getCurPos();
    if (length == 0) {
        return;
    }
    _glVertexBuffers[_pairIndex]->update(0, _vertexData.getBuffer(), length);
}

void MeshBuffer::uploadIB()
{
    const size_t length = _indexData.getCurPos();
    if (length == 0) {
        return;
    }
    _glIndexBuffers[_pairIndex]->update(0, _indexData.getBuffer(), length);
}

void MeshBuffer::next()
{
    ++_pairIndex;
    // The new index is at most one past the end, so one added buffer is enough to make it valid.
    if (_pairIndex >= _glIndexBuffers.size()) {
        addIndexBuffer();
    }
    if (_pairIndex >= _glVertexBuffers.size()) {
        addVertexBuffer();
    }
}

void MeshBuffer::moveToNextPair()
{
    // Both uploads come first: they take their lengths from the write positions that reset clears
    // and their target from the index that next advances.
    uploadVB();
    uploadIB();
    _vertexData.reset();
    _indexData.reset();
    next();
}

void MeshBuffer::reset()
{
    _pairIndex = 0;
    _vertexData.reset();
    _indexData.reset();
}

} // namespace middleware
} // namespace pellum2d
