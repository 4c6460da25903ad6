// Index buffers.
#include "renderer/gfx/PMIndexBuffer.h"

#include "renderer/gfx/PMBufferUpload.h"
#include "renderer/gfx/PMDeviceGraphics.h"
#include "renderer/gfx/PMGLCall.h"
#include "renderer/gfx/PMGLStateCache.h"

#include <new>

namespace pellum2d {
namespace renderer {

namespace {

// Owns the GL side of index data, from allocation through resizing to deletion. Creation runs
// init, which sizes the buffer from the index count, generates the GL name and passes the first
// data to update. Later writes take the same update path, which either fits the data, grows the
// buffer or refuses, then puts the index binding back. Once destroy has zeroed the GL name, update
// only logs and returns.
uint32_t bytesPerIndexOf(IndexFormat format)
{
    switch (format) {
    case IndexFormat::UINT8: return 1;
    case IndexFormat::UINT16: return 2;
    case IndexFormat::UINT32: return 4;
    default: return 0;
    }
}

} // namespace

IndexBuffer* IndexBuffer::create(DeviceGraphics* device, IndexFormat format, Usage usage,
                                 const void* data, size_t length, uint32_t numIndices)
{
    auto* buffer = new (std::nothrow) IndexBuffer();
    if (!buffer) return nullptr;
    if (!buffer->init(device, format, usage, data, length, numIndices)) {
        buffer->release();
        return nullptr;
    }
    buffer->autorelease();
    return buffer;
}

IndexBuffer::~IndexBuffer()
{
    destroy();
    _fetchDataCallback = nullptr;
}

bool IndexBuffer::init(DeviceGraphics* device, IndexFormat format, Usage usage, const void* data,
                       size_t length, uint32_t numIndices)
{
    _device = device;
    _format = format;
    _usage = usage;
    _numIndices = numIndices;
    _bytesPerIndex = bytesPerIndexOf(format);
    // Six UINT16 indices give 6 * 2 = 12 bytes; update checks later writes against this size.
    _bytes = numIndices * _bytesPerIndex;
    _needNewBuffer = true;
    PM_GL(glGenBuffers(1, &_glID));
    // With null or empty data update returns at once, so init still succeeds and _needNewBuffer
    // stays set for the first real upload.
    update(0, data, length);
    return true;
}

void IndexBuffer::update(uint32_t offset, const void* data, size_t length)
{
    if (_glID == 0) {
        pellum2d::gfxdetail::printMessage("E/renderer (85): The buffer is destroyed");
        return;
    }
    if (!data || length == 0) return;
    // The sum is widened to 64 bits so that it cannot wrap where size_t is 32 bits. With 12 bytes
    // held, 6 bytes at offset 8 reach 14 and are refused, while 20 bytes at offset 0 grow the
    // buffer.
    if (static_cast<uint64_t>(offset) + length > _bytes) {
        if (offset != 0) {
            pellum2d::gfxdetail::printMessage(
                "E/renderer (97): Failed to update index buffer data, bytes exceed.");
            return;
        }
        if (length > UINT32_MAX) {
            pellum2d::gfxdetail::printMessage(
                "E/renderer (99): Index buffer data of %zu bytes is too large.", length);
            return;
        }
        _needNewBuffer = true;
        _bytes = static_cast<uint32_t>(length);
        // An index width of 0, which an unlisted format gives, would otherwise divide by zero.
        _numIndices = _bytesPerIndex > 0 ? static_cast<uint32_t>(length / _bytesPerIndex) : 0;
    }

    pmBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _glID);
    bufferdetail::uploadBufferData(GL_ELEMENT_ARRAY_BUFFER, &_needNewBuffer, _bytes,
                                static_cast<GLenum>(_usage), offset, data, length);
    // The live device, which need not be the one this buffer was initialised with.
    if (DeviceGraphics* device = DeviceGraphics::getExistingInstance()) {
        device->restoreIndexBuffer();
    } else {
        pmBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
}

void IndexBuffer::destroy()
{
    // Lets the destructor run after an explicit destroy without deleting the name twice.
    if (_glID == 0) return;
    pmDeleteBuffers(1, &_glID);
    _glID = 0;
}

} // namespace renderer
} // namespace pellum2d
