// A GL element-array buffer of indices.
#pragma once

#include "renderer/gfx/PMGfxDefine.h"
#include "renderer/gfx/PMGraphicsHandle.h"

#include <functional>

namespace pellum2d {
namespace renderer {

class DeviceGraphics;

class IndexBuffer : public GraphicsHandle {
public:
    // Returns a pointer to the buffer's data and writes its byte size; set by the script
    // binding, never called by the device.
    using FetchDataCallback = std::function<uint8_t*(size_t*)>;

    // A new buffer handed to the autorelease pool, or null.
    static IndexBuffer* create(DeviceGraphics* device, IndexFormat format, Usage usage,
                               const void* data, size_t length, uint32_t numIndices);

    IndexBuffer() = default;
    ~IndexBuffer() override;

    bool init(DeviceGraphics* device, IndexFormat format, Usage usage, const void* data,
              size_t length, uint32_t numIndices);
    // Writes length bytes at offset. At offset 0 a larger upload grows the buffer; elsewhere an
    // upload past the end is refused.
    void update(uint32_t offset, const void* data, size_t length);
    void destroy();

    IndexFormat getFormat() const { return _format; }
    // Sets the format field only; bytes per index stays as it was.
    void setFormat(IndexFormat format) { _format = format; }
    Usage getUsage() const { return _usage; }
    void setUsage(Usage usage) { _usage = usage; }
    uint32_t getCount() const { return _numIndices; }
    void setCount(uint32_t count) { _numIndices = count; }
    uint32_t getBytesPerIndex() const { return _bytesPerIndex; }
    void setBytesPerIndex(uint32_t bytes) { _bytesPerIndex = bytes; }
    uint32_t getBytes() const { return _bytes; }

    void setFetchDataCallback(const FetchDataCallback& callback) { _fetchDataCallback = callback; }
    const FetchDataCallback& getFetchDataCallback() const { return _fetchDataCallback; }

private:
    // The device given to init; it may be destroyed first, so it is never dereferenced.
    DeviceGraphics* _device = nullptr;
    IndexFormat _format = IndexFormat::UINT16;
    Usage _usage = Usage::STATIC;
    uint32_t _numIndices = 0;
    uint32_t _bytesPerIndex = 0;
    uint32_t _bytes = 0;
    bool _needNewBuffer = true;
    FetchDataCallback _fetchDataCallback;
};

} // namespace renderer
} // namespace pellum2d
