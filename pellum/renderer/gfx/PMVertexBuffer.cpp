// Vertex buffers, and the GL store upload they share with index buffers.
#include "renderer/gfx/PMVertexBuffer.h"

#include "base/PMMacros.h"
#include "renderer/gfx/PMBufferUpload.h"
#include "renderer/gfx/PMGLCall.h"
#include "renderer/gfx/PMGLStateCache.h"
#include "renderer/gfx/PMVertexFormat.h"

#include <new>

namespace pellum2d {
namespace renderer {

namespace bufferdetail {

// Manages a GL array buffer whose store is allocated late. init creates the buffer name and
// records the size; the first update that carries data allocates the store through
// uploadBufferData, and later ones write into it. An update at offset 0 that is too large raises
// _needNewBuffer again, and the upload clears it. uploadBufferData works on whatever is bound to
// target, so its caller binds the buffer first.
void uploadBufferData(GLenum target, bool* needNewStore, uint32_t storeBytes, GLenum usage,
                      uint32_t offset, const void* data, size_t length)
{
    if (*needNewStore) {
        // Data that fills the store goes up in one call. Otherwise the store is allocated empty
        // first, since glBufferData would read storeBytes bytes from data, which holds only
        // length.
        if (offset == 0 && length == storeBytes) {
            PM_GL(glBufferData(target, static_cast<GLsizeiptr>(storeBytes), data, usage));
        } else {
            PM_GL(glBufferData(target, static_cast<GLsizeiptr>(storeBytes), nullptr, usage));
            PM_GL(glBufferSubData(target, static_cast<GLintptr>(offset),
                                  static_cast<GLsizeiptr>(length), data));
        }
        *needNewStore = false;
    } else {
        PM_GL(glBufferSubData(target, static_cast<GLintptr>(offset),
                              static_cast<GLsizeiptr>(length), data));
    }
}

} // namespace bufferdetail

VertexBuffer* VertexBuffer::create(DeviceGraphics* device, VertexFormat* format, Usage usage,
                                   const void* data, size_t length, uint32_t numVertices)
{
    auto* buffer = new (std::nothrow) VertexBuffer();
    if (!buffer) return nullptr;
    if (!buffer->init(device, format, usage, data, length, numVertices)) {
        buffer->release();
        return nullptr;
    }
    buffer->autorelease();
    return buffer;
}

VertexBuffer::~VertexBuffer()
{
    destroy();
    // A buffer given a format but never initialised has no GL buffer for destroy() to end.
    PM_SAFE_RELEASE_NULL(_format);
    _fetchDataCallback = nullptr;
}

bool VertexBuffer::init(DeviceGraphics* device, VertexFormat* format, Usage usage,
                        const void* data, size_t length, uint32_t numVertices)
{
    _device = device;
    setFormat(format);
    _usage = usage;
    _needNewBuffer = true;
    _numVertices = numVertices;
    // Without a format the size starts at 0, and the first update at offset 0 sets it from its
    // data.
    _bytes = format ? numVertices * static_cast<uint32_t>(format->getBytes()) : 0;
    PM_GL(glGenBuffers(1, &_glID));
    update(0, data, length);
    return true;
}

void VertexBuffer::setFormat(VertexFormat* format)
{
    // Setting the same format again must stop here: the release below could free the object that
    // is about to be kept.
    if (format == _format) return;
    PM_SAFE_RELEASE(_format);
    _format = format;
    PM_SAFE_RETAIN(_format);
}

void VertexBuffer::update(uint32_t offset, const void* data, size_t length)
{
    if (!data || length == 0) return;
    if (_glID == 0) {
        pellum2d::gfxdetail::printMessage("E/renderer (86): The buffer is destroyed");
        return;
    }
    // The sum is taken in 64 bits so that a large offset cannot wrap round and pass the check.
    if (static_cast<uint64_t>(offset) + length > _bytes) {
        if (offset != 0) {
            pellum2d::gfxdetail::printMessage(
                "E/renderer (98): Failed to update vertex buffer data, bytes exceed.");
            return;
        }
        if (length > UINT32_MAX) {
            pellum2d::gfxdetail::printMessage(
                "E/renderer (99): Vertex buffer data of %zu bytes is too large.", length);
            return;
        }
        _needNewBuffer = true;
        const int32_t vertexBytes = _format ? _format->getBytes() : 0;
        // The count is rounded down: 130 bytes of 20-byte vertices give 6 vertices, while the
        // store keeps all 130 bytes.
        _numVertices = vertexBytes > 0 ? static_cast<uint32_t>(length / vertexBytes) : 0;
        _bytes = static_cast<uint32_t>(length);
    }

    pmBindBuffer(GL_ARRAY_BUFFER, _glID);
    bufferdetail::uploadBufferData(GL_ARRAY_BUFFER, &_needNewBuffer, _bytes,
                                static_cast<GLenum>(_usage), offset, data, length);
    pmBindBuffer(GL_ARRAY_BUFFER, 0);
}

void VertexBuffer::destroy()
{
    if (_glID == 0) return;
    PM_SAFE_RELEASE_NULL(_format);
    pmDeleteBuffers(1, &_glID);
    // A zero name makes a second destroy do nothing and makes update refuse further data.
    _glID = 0;
}

} // namespace renderer
} // namespace pellum2d
