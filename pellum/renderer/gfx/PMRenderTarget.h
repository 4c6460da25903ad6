// A resource a frame buffer can draw into: a texture or a render buffer.
#pragma once

#include "renderer/gfx/PMGraphicsHandle.h"

namespace pellum2d {
namespace renderer {

class RenderTarget : public GraphicsHandle {
public:
    RenderTarget() = default;
    ~RenderTarget() override = default;
};

} // namespace renderer
} // namespace pellum2d
