// GL render buffers.
#include "renderer/gfx/PMRenderBuffer.h"

#include "renderer/gfx/PMGLCall.h"

#include <new>

namespace pellum2d {
namespace renderer {

// Creates and resizes GL render buffer storage. create runs init, which generates the GL name and
// calls update to allocate the storage; update can be called again for a new size. The result is
// autoreleased, so a caller that keeps it must retain it.
RenderBuffer* RenderBuffer::create(DeviceGraphics* device, Format format, uint16_t width,
                                   uint16_t height)
{
    auto* buffer = new (std::nothrow) RenderBuffer();
    if (!buffer) return nullptr;
    if (!buffer->init(device, format, width, height)) {
        buffer->release();
        return nullptr;
    }
    buffer->autorelease();
    return buffer;
}

RenderBuffer::~RenderBuffer() { destroy(); }

bool RenderBuffer::init(DeviceGraphics* device, Format format, uint16_t width, uint16_t height)
{
    _device = device;
    _format = format;
    // Has to precede update, which binds this name to allocate storage for it.
    PM_GL(glGenRenderbuffers(1, &_glID));
    update(width, height);
    return true;
}

bool RenderBuffer::update(uint16_t width, uint16_t height)
{
    _width = width;
    _height = height;
    GLint saved = 0;
    // The previous binding is read first because allocating requires binding this buffer in its
    // place.
    PM_GL(glGetIntegerv(GL_RENDERBUFFER_BINDING, &saved));
    PM_GL(glBindRenderbuffer(GL_RENDERBUFFER, _glID));
    PM_GL(glRenderbufferStorage(GL_RENDERBUFFER, static_cast<GLenum>(_format), width, height));
    PM_GL(glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(saved)));
    return true;
}

void RenderBuffer::destroy()
{
    // Makes a second call harmless, such as the destructor's after an explicit destroy.
    if (_glID == 0) return;
    PM_GL(glDeleteRenderbuffers(1, &_glID));
    _glID = 0;
}

} // namespace renderer
} // namespace pellum2d
