// A GL render buffer: a render target that cannot be sampled (depth, stencil or colour
// storage for a frame buffer).
#pragma once

#include "renderer/gfx/PMRenderTarget.h"

#include <cstdint>

namespace pellum2d {
namespace renderer {

class DeviceGraphics;

class RenderBuffer : public RenderTarget {
public:
    // The GL internal format given to glRenderbufferStorage.
    enum class Format : uint32_t {
        RGBA4 = 0x8056,
        RGB5_A1 = 0x8057,
        D16 = 0x81A5,
        S8 = 0x8D48,
        D24S8 = 0x88F0,
    };

    // A new render buffer handed to the autorelease pool, or null.
    static RenderBuffer* create(DeviceGraphics* device, Format format, uint16_t width,
                                uint16_t height);

    RenderBuffer() = default;
    ~RenderBuffer() override;

    bool init(DeviceGraphics* device, Format format, uint16_t width, uint16_t height);
    // Reallocates the storage at the new size, keeping whatever render buffer GL had bound.
    bool update(uint16_t width, uint16_t height);
    void destroy();

    Format getFormat() const { return _format; }
    uint16_t getWidth() const { return _width; }
    uint16_t getHeight() const { return _height; }

private:
    DeviceGraphics* _device = nullptr;
    Format _format = Format::RGBA4;
    uint16_t _width = 0;
    uint16_t _height = 0;
};

} // namespace renderer
} // namespace pellum2d
