// GL frame buffers and the targets they keep alive.
#include "renderer/gfx/PMFrameBuffer.h"

#include "base/PMMacros.h"
#include "renderer/gfx/PMGLCall.h"
#include "renderer/gfx/PMRenderTarget.h"

#include <cstddef>

namespace pellum2d {
namespace renderer {

namespace {

// Retains first, so that storing the target already held keeps it alive.
void replaceTarget(RenderTarget*& slot, RenderTarget* target)
{
    PM_SAFE_RETAIN(target);
    PM_SAFE_RELEASE(slot);
    slot = target;
}

} // namespace

// destroy() leaves the colour list empty and the id 0, so running it here after an explicit
// destroy() deletes nothing a second time.
FrameBuffer::~FrameBuffer() { destroy(); }

// Only reserves the GL name: GL creates the object when the name is first bound, and no target is
// attached here.
bool FrameBuffer::init(DeviceGraphics* device, uint16_t width, uint16_t height)
{
    _device = device;
    _width = width;
    _height = height;
    PM_GL(glGenFramebuffers(1, &_glID));
    return true;
}

void FrameBuffer::destroy()
{
    for (RenderTarget* target : _colorBuffers) PM_SAFE_RELEASE(target);
    _colorBuffers.clear();
    PM_SAFE_RELEASE_NULL(_depthBuffer);
    PM_SAFE_RELEASE_NULL(_stencilBuffer);
    PM_SAFE_RELEASE_NULL(_depthStencilBuffer);
    if (_glID != 0) {
        PM_GL(glDeleteFramebuffers(1, &_glID));
        _glID = 0;
    }
}

// A negative index is ignored. A null target empties its entry, but the list never shrinks.
void FrameBuffer::setColorBuffer(RenderTarget* target, int32_t index)
{
    if (index < 0) return;
    if (static_cast<size_t>(index) >= _colorBuffers.size()) {
        // Skipped entries become null: index 2 on an empty list gives three entries, with 0 and 1
        // null, so readers of the list must expect nulls.
        _colorBuffers.resize(static_cast<size_t>(index) + 1, nullptr);
    }
    replaceTarget(_colorBuffers[static_cast<size_t>(index)], target);
}

void FrameBuffer::setColorBuffers(const std::vector<RenderTarget*>& targets)
{
    // The new targets are retained before the old ones are released, so a target in both lists
    // never drops to zero references in between.
    for (RenderTarget* target : targets) PM_SAFE_RETAIN(target);
    for (RenderTarget* target : _colorBuffers) PM_SAFE_RELEASE(target);
    _colorBuffers = targets;
}

void FrameBuffer::setDepthBuffer(RenderTarget* target) { replaceTarget(_depthBuffer, target); }

void FrameBuffer::setStencilBuffer(RenderTarget* target) { replaceTarget(_stencilBuffer, target); }

void FrameBuffer::setDepthStencilBuffer(RenderTarget* target)
{
    replaceTarget(_depthStencilBuffer, target);
}

} // namespace renderer
} // namespace pellum2d
