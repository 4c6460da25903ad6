// A GL array buffer of vertices laid out by a vertex format.
#pragma once

#include "renderer/gfx/PMGfxDefine.h"
#include "renderer/gfx/PMGraphicsHandle.h"

#include <functional>

namespace pellum2d {
namespace renderer {

class DeviceGraphics;
class VertexFormat;

class VertexBuffer : public GraphicsHandle {
public:
    // Returns a pointer to the buffer's data and writes its byte size; set by the script
    // binding, never called by the device.
    using FetchDataCallback = std::function<uint8_t*(size_t*)>;

    // A new buffer handed to the autorelease pool, or null.
    static VertexBuffer* create(DeviceGraphics* device, VertexFormat* format, Usage usage,
                                const void* data, size_t length, uint32_t numVertices);

    VertexBuffer() = default;
    ~VertexBuffer() override;

    // Sizes the buffer for numVertices vertices of the format and uploads length bytes of data
    // (none when data is null).
    bool init(DeviceGraphics* device, VertexFormat* format, Usage usage, const void* data,
              size_t length, uint32_t numVertices);
    // Writes length bytes at offset. At offset 0 a larger upload grows the buffer; elsewhere an
    // upload past the end is refused.
    void update(uint32_t offset, const void* data, size_t length);
    void destroy();

    void setFormat(VertexFormat* format);
    VertexFormat* getFormat() const { return _format; }
    Usage getUsage() const { return _usage; }
    void setUsage(Usage usage) { _usage = usage; }
    uint32_t getCount() const { return _numVertices; }
    void setCount(uint32_t count) { _numVertices = count; }
    uint32_t getBytes() const { return _bytes; }

    void setFetchDataCallback(const FetchDataCallback& callback) { _fetchDataCallback = callback; }
    const FetchDataCallback& getFetchDataCallback() const { return _fetchDataCallback; }

private:
    DeviceGraphics* _device = nullptr;
    VertexFormat* _format = nullptr;
    Usage _usage = Usage::STATIC;
    uint32_t _numVertices = 0;
    uint32_t _bytes = 0;
    bool _needNewBuffer = true;
    FetchDataCallback _fetchDataCallback;
};

} // namespace renderer
} // namespace pellum2d
