// A GL frame buffer with the render targets it draws into. It only holds (and retains) its
// targets; the device attaches them when it binds the frame buffer.
#pragma once

#include "renderer/gfx/PMGraphicsHandle.h"

#include <cstdint>
#include <vector>

namespace pellum2d {
namespace renderer {

class DeviceGraphics;
class RenderTarget;

class FrameBuffer : public GraphicsHandle {
public:
    FrameBuffer() = default;
    ~FrameBuffer() override;

    bool init(DeviceGraphics* device, uint16_t width, uint16_t height);
    void destroy();

    void setColorBuffer(RenderTarget* target, int32_t index);
    void setColorBuffers(const std::vector<RenderTarget*>& targets);
    void setDepthBuffer(RenderTarget* target);
    void setStencilBuffer(RenderTarget* target);
    void setDepthStencilBuffer(RenderTarget* target);

    const std::vector<RenderTarget*>& getColorBuffers() const { return _colorBuffers; }
    RenderTarget* getDepthBuffer() const { return _depthBuffer; }
    RenderTarget* getStencilBuffer() const { return _stencilBuffer; }
    RenderTarget* getDepthStencilBuffer() const { return _depthStencilBuffer; }
    uint16_t getWidth() const { return _width; }
    uint16_t getHeight() const { return _height; }

private:
    DeviceGraphics* _device = nullptr;
    std::vector<RenderTarget*> _colorBuffers;
    RenderTarget* _depthBuffer = nullptr;
    RenderTarget* _stencilBuffer = nullptr;
    RenderTarget* _depthStencilBuffer = nullptr;
    uint16_t _width = 0;
    uint16_t _height = 0;
};

} // namespace renderer
} // namespace pellum2d
