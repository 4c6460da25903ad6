// The game view on EGL: its own framebuffer, present, and touch slots.
#include "platform/PMEAGLView.h"

#include <GLES3/gl3.h>

#include <cstdio>
#include <cstring>

#include "base/PMLog.h"
#include "platform/PMEventDispatcher.h"
#include "platform/linux/PMGLContextLinux.h"
#include "platform/linux/PMHost.h"
#include "widgets/EditBox.h"

// Takes one pending GL error and prints it with the line of use; reading the error also clears it.
// The do/while wrapper makes the macro behave as a single statement, for instance under an if
// without braces.
#define PM_CHECK_GL_ERROR(method)                                                              \
    do {                                                                                       \
        GLenum _error = glGetError();                                                          \
        if (_error != GL_NO_ERROR) printf("OpenGL error 0x%04X in %s %d\n", _error, method, __LINE__); \
    } while (0)

namespace pellum2d {

namespace {
// The two depth formats that carry stencil bits as well; createAndAttachDepthBuffer compares
// against them to decide on a stencil attachment.
constexpr GLenum kDepth24Stencil8 = 0x88F0;
constexpr GLenum kDepthStencil = 0x84F9;
// Must equal the length of _touches and _touchUsed in the header, and cannot pass 32 because each
// slot is also a bit of _touchIds.
constexpr int kMaxTouches = 10;
} // namespace

// The view comes back autoreleased, so the caller must retain it. It is returned even when no GL
// context could be made; getContext is then null and isReady stays false.
PMEAGLView* PMEAGLView::viewWithFrame(float x, float y, float width, float height, ViewColorFormat pixelFormat,
                                      unsigned int depthFormat, bool preserveBackbuffer, void* sharegroup,
                                      bool multiSampling, unsigned int numberOfSamples)
{
    auto* view = new PMEAGLView();
    view->initWithFrame(x, y, width, height, pixelFormat, depthFormat, preserveBackbuffer, sharegroup, multiSampling,
                        numberOfSamples);
    view->autorelease();
    return view;
}

bool PMEAGLView::initWithFrame(float x, float y, float width, float height, ViewColorFormat pixelFormat,
                               unsigned int depthFormat, bool preserveBackbuffer, void* sharegroup,
                               bool multiSampling, unsigned int numberOfSamples)
{
    _x = x;
    _y = y;
    _width = width;
    _height = height;
    _pixelformatString = pixelFormat;
    _depthFormat = depthFormat;
    _multisampling = multiSampling;
    _requestedSamples = numberOfSamples;
    _preserveBackbuffer = preserveBackbuffer;
    _sharegroup = sharegroup;
    _pixelformat = pixelFormat == ViewColorFormat::RGB565 ? 0x8D62 /* GL_RGB565 */ : 0x8058 /* GL_RGBA8_OES */;
    _isReady = false;
    _needToPreventTouch = false;
    _discardFramebufferSupported = true;
    // Read once here; later frame changes are multiplied by this same scale.
    _contentScaleFactor = Host::get().screenScale;
    _touchIds = 0;
    for (int i = 0; i < kMaxTouches; ++i) _touchUsed[i] = false;
    // This makes the GL objects but gives them no storage. Nothing can be drawn until
    // layoutSubviews has sized the renderbuffers.
    return setupGLContext();
}

// False only when no context could be made current. A missing buffer is logged by the step that
// failed and does not change the result.
bool PMEAGLView::setupGLContext()
{
    // Points to pixels: a 375 by 667 frame at scale 2 asks for a 750 by 1334 drawable.
    int width = static_cast<int>(_width * _contentScaleFactor);
    int height = static_cast<int>(_height * _contentScaleFactor);
    bool window = Host::get().useWindow;
    // GL ES 3 is tried first, and version 2 only when that context cannot be created.
    _context = GLContextLinux::create(3, window, width, height);
    if (!_context) _context = GLContextLinux::create(2, window, width, height);
    if (!_context || !_context->makeCurrent()) {
        // Dropping the context matters, since the other methods test this pointer to know whether
        // GL may be used.
        _context.reset();
        log("Can not crate GL context.");
        return false;
    }
    // Each step needs the framebuffer made by the one before. The depth result is ignored because
    // a view without a depth format gets false there quite normally.
    if (createFrameBuffer() && createAndAttachColorBuffer()) createAndAttachDepthBuffer();
    return true;
}

bool PMEAGLView::createFrameBuffer()
{
    if (!_context) return false;
    glGenFramebuffers(1, &_defaultFramebuffer);
    if (!_defaultFramebuffer) {
        log("Can not create default frame buffer.");
        return false;
    }
    if (_multisampling) {
        glGenFramebuffers(1, &_msaaFramebuffer);
        if (!_msaaFramebuffer) {
            log("Can not create multi sampling frame buffer");
            // The view carries on without multisampling; the later steps test this flag and then
            // work on the default framebuffer alone.
            _multisampling = false;
        }
    }
    PM_CHECK_GL_ERROR("-[PMEAGLView createFrameBuffer]");
    return true;
}

bool PMEAGLView::createAndAttachColorBuffer()
{
    if (!_defaultFramebuffer) return false;
    // Attachments go to whichever framebuffer is bound, so the bind has to come before
    // glFramebufferRenderbuffer.
    glBindFramebuffer(GL_FRAMEBUFFER, _defaultFramebuffer);
    glGenRenderbuffers(1, &_defaultColorBuffer);
    if (!_defaultColorBuffer) {
        log("Can not create default color buffer.");
        return false;
    }
    glBindRenderbuffer(GL_RENDERBUFFER, _defaultColorBuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, _defaultColorBuffer);

    // With multisampling, drawing goes to a second framebuffer whose colour buffer is resolved
    // into the default one in swapBuffers. That second framebuffer is the one left bound.
    if (_multisampling && _msaaFramebuffer) {
        glBindFramebuffer(GL_FRAMEBUFFER, _msaaFramebuffer);
        glGenRenderbuffers(1, &_msaaColorBuffer);
        if (!_msaaColorBuffer) {
            log("Can not create multi sampling color buffer.");
        } else {
            glBindRenderbuffer(GL_RENDERBUFFER, _msaaColorBuffer);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, _msaaColorBuffer);
        }
    }
    PM_CHECK_GL_ERROR("-[PMEAGLView createAndAttachColorBuffer]");
    return true;
}

bool PMEAGLView::createAndAttachDepthBuffer()
{
    // A depth format of 0 means the view was asked for without a depth buffer, so nothing is
    // created.
    if (!_defaultFramebuffer || _depthFormat == 0) return false;
    bool withStencil = _depthFormat == kDepth24Stencil8 || _depthFormat == kDepthStencil;
    glBindFramebuffer(GL_FRAMEBUFFER, _defaultFramebuffer);
    glGenRenderbuffers(1, &_defaultDepthBuffer);
    if (!_defaultDepthBuffer) {
        log("Can not create default depth buffer.");
        return false;
    }
    glBindRenderbuffer(GL_RENDERBUFFER, _defaultDepthBuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, _defaultDepthBuffer);
    // A packed format holds depth and stencil in one renderbuffer, so the same name is attached at
    // both points.
    if (withStencil)
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, _defaultDepthBuffer);

    if (_multisampling && _msaaFramebuffer) {
        glBindFramebuffer(GL_FRAMEBUFFER, _msaaFramebuffer);
        glGenRenderbuffers(1, &_msaaDepthBuffer);
        if (!_msaaDepthBuffer) {
            log("Can not create multi sampling depth buffer.");
        } else {
            glBindRenderbuffer(GL_RENDERBUFFER, _msaaDepthBuffer);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, _msaaDepthBuffer);
            if (withStencil)
                glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, _msaaDepthBuffer);
        }
    }
    PM_CHECK_GL_ERROR("-[PMEAGLView createAndAttachDepthBuffer]");
    return true;
}

// Gives every renderbuffer its storage for the current frame size. It has to run once before the
// first frame and again after each size change, which setFrameSize takes care of.
void PMEAGLView::layoutSubviews()
{
    // No GL work is done in the background; the buffers keep their old size until the next layout.
    if (Host::get().applicationState == HostApplicationState::Background) return;
    if (!_context || !_context->makeCurrent()) return;

    glBindFramebuffer(GL_FRAMEBUFFER, _defaultFramebuffer);
    int width = static_cast<int>(_width * _contentScaleFactor);
    int height = static_cast<int>(_height * _contentScaleFactor);
    if (_defaultColorBuffer) {
        glBindRenderbuffer(GL_RENDERBUFFER, _defaultColorBuffer);
        // Our layer's storage: a renderbuffer the size of the drawable.
        while (glGetError() != GL_NO_ERROR) {}
        glRenderbufferStorage(GL_RENDERBUFFER, _pixelformat, width, height);
        // Older errors were drained just above, so an error here belongs to the storage call. The
        // old backing size is then left as it was.
        if (glGetError() != GL_NO_ERROR) {
            log("failed to call context");
            return;
        }
        _context->resizeWindow(width, height);
    }
    GLint backingWidth = 0, backingHeight = 0;
    // Reads the size GL actually gave the colour buffer, which is why this must come before
    // another renderbuffer is bound. The depth and multisampled buffers, the resolve and
    // readPixels all use this size, so they agree with each other.
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &backingWidth);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &backingHeight);
    _backingWidth = backingWidth;
    _backingHeight = backingHeight;

    if (_defaultDepthBuffer) {
        glBindRenderbuffer(GL_RENDERBUFFER, _defaultDepthBuffer);
        glRenderbufferStorage(GL_RENDERBUFFER, _depthFormat, backingWidth, backingHeight);
    }
    if (_multisampling) {
        glBindFramebuffer(GL_FRAMEBUFFER, _msaaFramebuffer);
        if (_msaaColorBuffer) {
            glBindRenderbuffer(GL_RENDERBUFFER, _msaaColorBuffer);
            // Colour and depth ask for the same number of samples, as a framebuffer with differing
            // sample counts is incomplete.
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, _requestedSamples, _pixelformat, backingWidth, backingHeight);
        }
        if (_msaaDepthBuffer) {
            glBindRenderbuffer(GL_RENDERBUFFER, _msaaDepthBuffer);
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, _requestedSamples, _depthFormat, backingWidth, backingHeight);
        }
    } else {
        glBindRenderbuffer(GL_RENDERBUFFER, _defaultColorBuffer);
    }
    // Checks the framebuffer bound at this point: the multisampled one when multisampling,
    // otherwise the default one.
    GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) log("Failed to make complete framebuffer object 0x%X", status);
    PM_CHECK_GL_ERROR("-[PMEAGLView layoutSubviews]");

    // Done only for the first complete layout; a later resize does not clear.
    if (!_clearedOnce && status == GL_FRAMEBUFFER_COMPLETE) {
        // Until something draws, the view shows black rather than whatever the memory held.
        glViewport(0, 0, backingWidth, backingHeight);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        _clearedOnce = true;
    }
    _isReady = true;
}

// Resolves, discards, presents and then rebinds, in that order. The context must already be
// current, since nothing here makes it so.
void PMEAGLView::swapBuffers()
{
    if (!_context) return;
    if (_multisampling) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, _msaaFramebuffer);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, _defaultFramebuffer);
        // Averages the samples into the default framebuffer. GL ES wants identical source and
        // target rectangles for a multisampled source, so this cannot scale.
        glBlitFramebuffer(0, 0, _backingWidth, _backingHeight, 0, 0, _backingWidth, _backingHeight,
                          GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    if (_discardFramebufferSupported) {
        if (_multisampling) {
            // The samples are already resolved, so the driver need not keep them. The multisampled
            // framebuffer is still the read target from the blit above.
            const GLenum colorOnly[] = {GL_COLOR_ATTACHMENT0};
            const GLenum colorAndDepth[] = {GL_COLOR_ATTACHMENT0, GL_DEPTH_ATTACHMENT};
            if (_depthFormat == 0) glInvalidateFramebuffer(GL_READ_FRAMEBUFFER, 1, colorOnly);
            else glInvalidateFramebuffer(GL_READ_FRAMEBUFFER, 2, colorAndDepth);
        } else if (_depthFormat != 0) {
            // Only depth is discarded: the colour buffer is about to be presented.
            const GLenum depth[] = {GL_DEPTH_ATTACHMENT};
            glBindFramebuffer(GL_FRAMEBUFFER, _defaultFramebuffer);
            glInvalidateFramebuffer(GL_FRAMEBUFFER, 1, depth);
        }
    }
    glBindRenderbuffer(GL_RENDERBUFFER, _defaultColorBuffer);
    if (!_context->present(_defaultFramebuffer, _backingWidth, _backingHeight)) {
        printf("pellum2d: Failed to swap renderbuffer in %s\n", "-[PMEAGLView swapBuffers]");
    }
    // Presenting worked on the default framebuffer; the next frame has to be drawn into the
    // multisampled one again.
    if (_multisampling) glBindFramebuffer(GL_FRAMEBUFFER, _msaaFramebuffer);
    PM_CHECK_GL_ERROR("-[PMEAGLView swapBuffers]");
}

PMEAGLView::~PMEAGLView()
{
    // GL names belong to their context, so they are deleted while it is current, and the context
    // is released only afterwards.
    if (_context && _context->makeCurrent()) {
        GLuint renderbuffers[] = {_defaultColorBuffer, _defaultDepthBuffer, _msaaColorBuffer, _msaaDepthBuffer};
        for (GLuint name : renderbuffers)
            if (name) glDeleteRenderbuffers(1, &name);
        if (_defaultFramebuffer) glDeleteFramebuffers(1, &_defaultFramebuffer);
        if (_msaaFramebuffer) glDeleteFramebuffers(1, &_msaaFramebuffer);
        _context->clearCurrent();
    }
    _context.reset();
}

void PMEAGLView::setFrameSize(float width, float height)
{
    // A zero or negative size is ignored and the old frame stays. In the background a valid size
    // is stored, but the buffers follow only at the next layout.
    if (width <= 0 || height <= 0) return;
    _width = width;
    _height = height;
    layoutSubviews();
}

bool PMEAGLView::readPixels(std::vector<uint8_t>* rgba, int* width, int* height)
{
    if (!_context || !_defaultFramebuffer || _backingWidth <= 0 || _backingHeight <= 0 || !rgba) return false;
    if (!_context->isCurrent() && !_context->makeCurrent()) return false;
    int w = _backingWidth, h = _backingHeight;
    // Four bytes a pixel: 750 by 1334 takes 4,002,000 bytes. The cast comes first so the product
    // is computed in size_t rather than int.
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4);
    // In a window, the frame as the window shows it; headless, the view's own buffer.
    if (_context->hasWindow()) {
        if (!_context->readWindowPixels(_defaultFramebuffer, w, h, pixels.data())) return false;
    } else {
        glBindFramebuffer(GL_FRAMEBUFFER, _defaultFramebuffer);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        // Any pending GL error fails the read, even one raised before this call.
        if (glGetError() != GL_NO_ERROR) return false;
    }
    // GL rows run bottom to top; images run top to bottom.
    rgba->resize(pixels.size());
    size_t row = static_cast<size_t>(w) * 4;
    // Copies whole rows in reverse: with h = 3, output row 0 comes from GL row 2 and output row 2
    // from GL row 0.
    for (int y = 0; y < h; ++y) memcpy(rgba->data() + y * row, pixels.data() + (h - 1 - y) * row, row);
    if (width) *width = w;
    if (height) *height = h;
    return true;
}

int PMEAGLView::findSlot(long touchId) const
{
    // The used flag is needed besides the id, because a freed slot holds 0 and 0 could also be a
    // real touch id.
    for (int i = 0; i < kMaxTouches; ++i)
        if (_touchUsed[i] && _touches[i] == touchId) return i;
    return -1;
}

void PMEAGLView::touchesBegan(const std::vector<HostTouch>& touches)
{
    // While touches are prevented, a new touch only completes the edit box. It gets no slot, so
    // its later moves and end are dropped by dispatchTouches as well.
    if (_needToPreventTouch) {
        EditBox::complete();
        return;
    }
    TouchEvent event;
    event.type = TouchEvent::Type::BEGAN;
    for (const HostTouch& touch : touches) {
        if (findSlot(touch.id) >= 0) continue;   // already down: not a new touch
        int slot = -1;
        for (int i = 0; i < kMaxTouches; ++i) {
            // Takes the lowest free slot: with slots 0 and 2 in use the mask is binary 101 and the
            // new touch gets slot 1.
            if (!(_touchIds & (1u << i))) {
                slot = i;
                break;
            }
        }
        // With every slot taken the touch is dropped; those of the batch that got a slot are
        // still reported, so their later moves and ends have a beginning.
        if (slot < 0) break;
        // The mask, the id and the used flag describe the same slot and must change together, here
        // and where dispatchTouches frees it.
        _touchIds |= 1u << slot;
        _touches[slot] = touch.id;
        _touchUsed[slot] = true;
        // Scripts see the slot number rather than the host's id, so identifiers stay within 0 to 9
        // and are reused after a touch ends.
        event.touches.push_back({touch.x, touch.y, slot});
    }
    if (!event.touches.empty()) EventDispatcher::dispatchTouchEvent(event);
}

// Shared path of move, end and cancel. The type travels as an int because the header does not
// declare TouchEvent.
void PMEAGLView::dispatchTouches(const std::vector<HostTouch>& touches, int type, bool freeSlots)
{
    TouchEvent event;
    event.type = static_cast<TouchEvent::Type>(type);
    for (const HostTouch& touch : touches) {
        int slot = findSlot(touch.id);
        // Touches that never got a slot are left out; if none remain, no event is sent.
        if (slot < 0) continue;
        // The slot is freed before the event goes out, while the local copy of its number still
        // names the touch in that event.
        if (freeSlots) {
            _touchUsed[slot] = false;
            _touches[slot] = 0;
            _touchIds &= ~(1u << slot);
        }
        event.touches.push_back({touch.x, touch.y, slot});
    }
    if (!event.touches.empty()) EventDispatcher::dispatchTouchEvent(event);
}

void PMEAGLView::touchesMoved(const std::vector<HostTouch>& touches)
{
    dispatchTouches(touches, static_cast<int>(TouchEvent::Type::MOVED), false);
}

void PMEAGLView::touchesEnded(const std::vector<HostTouch>& touches)
{
    dispatchTouches(touches, static_cast<int>(TouchEvent::Type::ENDED), true);
}

void PMEAGLView::touchesCancelled(const std::vector<HostTouch>& touches)
{
    // A cancelled touch gives up its slot just as an ended one does; otherwise ten cancellations
    // would use up all the slots.
    dispatchTouches(touches, static_cast<int>(TouchEvent::Type::CANCELLED), true);
}

} // namespace pellum2d
