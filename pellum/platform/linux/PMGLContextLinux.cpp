// OpenGL ES contexts through EGL: headless (a device's display, else the surfaceless one; pbuffer)
// or an X11 window.
#include "platform/linux/PMGLContextLinux.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <mutex>

#include "base/PMLog.h"
#include "platform/linux/PMStartupHeap.h"
#include "platform/linux/PMX11Library.h"

#ifndef EGL_PLATFORM_SURFACELESS_MESA
#define EGL_PLATFORM_SURFACELESS_MESA 0x31DD
#endif
#ifndef EGL_PLATFORM_X11_KHR
#define EGL_PLATFORM_X11_KHR 0x31D5
#endif

namespace pellum2d {

struct GLContextLinux::Impl {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    EGLSurface surface = EGL_NO_SURFACE;
    const X11Library* x11 = nullptr;   // loaded with the window
    Display* xDisplay = nullptr;
    Window xWindow = 0;
    Atom deleteAtom = 0;
    bool mouseDown = false;

    ~Impl()
    {
        if (display != EGL_NO_DISPLAY) {
            eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            if (surface != EGL_NO_SURFACE) eglDestroySurface(display, surface);
            if (context != EGL_NO_CONTEXT) eglDestroyContext(display, context);
            eglTerminate(display);
        }
        if (xDisplay) {
            if (xWindow) x11->destroyWindow(xDisplay, xWindow);
            x11->closeDisplay(xDisplay);
        }
    }
};

namespace {

bool hasExtension(const char* list, const char* name)
{
    if (!list) return false;
    size_t n = strlen(name);
    for (const char* p = strstr(list, name); p; p = strstr(p + 1, name)) {
        if ((p == list || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0')) return true;
    }
    return false;
}

EGLDisplay platformDisplay(EGLenum platform, void* native)
{
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!hasExtension(clientExtensions, "EGL_EXT_platform_base")) return EGL_NO_DISPLAY;
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay) return EGL_NO_DISPLAY;
    if (platform == EGL_PLATFORM_SURFACELESS_MESA && !hasExtension(clientExtensions, "EGL_MESA_platform_surfaceless"))
        return EGL_NO_DISPLAY;
    return getPlatformDisplay(platform, native, nullptr);
}

EGLConfig chooseConfig(EGLDisplay display, EGLint surfaceType, int majorVersion)
{
    EGLint renderable = majorVersion >= 3 ? EGL_OPENGL_ES3_BIT : EGL_OPENGL_ES2_BIT;
    const EGLint attributes[] = {
        EGL_SURFACE_TYPE, surfaceType,
        EGL_RENDERABLE_TYPE, renderable,
        EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
        EGL_NONE,
    };
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!eglChooseConfig(display, attributes, &config, 1, &count) || count < 1) return nullptr;
    return config;
}

// A display of one EGL device, preferring a GPU's render node over the software device. EGL
// hands every caller asking for the same platform and native display the same handle, and
// eglTerminate on that handle destroys every context made on it: libraries in the process that
// probe the default surfaceless display and terminate it afterwards (WebKitGTK does, when its
// first view is made) would take the game's context with them. No library here asks for a
// device display, so the game's stays its own.
EGLDisplay deviceDisplay()
{
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!hasExtension(clientExtensions, "EGL_EXT_platform_device") || !hasExtension(clientExtensions, "EGL_EXT_device_query"))
        return EGL_NO_DISPLAY;
    auto queryDevices = reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
    auto queryDeviceString =
        reinterpret_cast<PFNEGLQUERYDEVICESTRINGEXTPROC>(eglGetProcAddress("eglQueryDeviceStringEXT"));
    if (!queryDevices || !queryDeviceString) return EGL_NO_DISPLAY;
    EGLDeviceEXT devices[16];
    EGLint count = 0;
    if (!queryDevices(16, devices, &count) || count < 1) return EGL_NO_DISPLAY;
    EGLDeviceEXT chosen = nullptr;
    for (EGLint i = 0; i < count && !chosen; ++i) {
        const char* extensions = queryDeviceString(devices[i], EGL_EXTENSIONS);
        if (hasExtension(extensions, "EGL_EXT_device_drm_render_node") &&
            !hasExtension(extensions, "EGL_MESA_device_software") &&
            queryDeviceString(devices[i], EGL_DRM_RENDER_NODE_FILE_EXT))
            chosen = devices[i];
    }
    if (!chosen) chosen = devices[0];
    return platformDisplay(EGL_PLATFORM_DEVICE_EXT, chosen);
}

EGLDisplay headlessDisplay()
{
    EGLDisplay display = deviceDisplay();
    if (display != EGL_NO_DISPLAY && eglInitialize(display, nullptr, nullptr)) return display;
    display = platformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY);
    if (display == EGL_NO_DISPLAY) display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    return display;
}

// The view's colour and depth-stencil buffers take at most this many bytes a pixel.
constexpr size_t kViewBytesPerPixel = 8;
// What the first frame allocates on the main thread beside the view's buffers: the driver's
// first shader compiles and code, the renderer's first buffers (about 20 MiB for the sample).
constexpr size_t kFirstFrameBytes = 24u << 20;

// While the driver is still loading, the main thread readies its heap for the view's buffers
// (the software driver zeroes every buffer it allocates) and for the rest of the first frame,
// touching ahead what the view will take until the context is ready.
void prepareViewHeap(std::future<std::unique_ptr<GLContextLinux>>& pending, int width, int height)
{
    const size_t viewBytes = static_cast<size_t>(width) * static_cast<size_t>(height) * kViewBytesPerPixel + (1u << 20);
    prepareStartupHeap(viewBytes + kFirstFrameBytes, viewBytes, [&pending] {
        return pending.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    });
}

// The context prepareAsync() is making, until a create() takes it.
struct Prepared {
    bool window = false;
    std::future<std::unique_ptr<GLContextLinux>> pending;
    std::unique_ptr<GLContextLinux> context;
};
std::mutex s_preparedMutex;
Prepared* s_prepared = nullptr;

} // namespace

void GLContextLinux::prepareAsync(bool window, int width, int height)
{
    std::lock_guard<std::mutex> lock(s_preparedMutex);
    if (s_prepared) return;
    // Left to the process if nobody takes it: a context torn down by static destructors would
    // outlive the driver's own clean-up.
    s_prepared = new Prepared();
    s_prepared->window = window;
    s_prepared->pending = std::async(std::launch::async, [window, width, height] {
        std::unique_ptr<GLContextLinux> context = make(3, window, width, height);
        if (!context) context = make(2, window, width, height);
        return context;
    });
}

std::unique_ptr<GLContextLinux> GLContextLinux::create(int majorVersion, bool window, int width, int height)
{
    {
        std::lock_guard<std::mutex> lock(s_preparedMutex);
        if (s_prepared && s_prepared->window == window) {
            if (s_prepared->pending.valid()) {
                prepareViewHeap(s_prepared->pending, width, height);
                s_prepared->context = s_prepared->pending.get();
            }
            std::unique_ptr<GLContextLinux>& made = s_prepared->context;
            if (!made || made->_majorVersion == majorVersion) {
                std::unique_ptr<GLContextLinux> context = std::move(made);
                delete s_prepared;
                s_prepared = nullptr;
                if (context) context->resizeWindow(width, height);
                return context;
            }
            // The versions were tried from the highest down: one above what was made failed.
            if (majorVersion > made->_majorVersion) return nullptr;
        }
    }
    return make(majorVersion, window, width, height);
}

std::unique_ptr<GLContextLinux> GLContextLinux::make(int majorVersion, bool window, int width, int height)
{
    std::unique_ptr<GLContextLinux> result(new GLContextLinux());
    result->_impl.reset(new Impl());
    Impl& d = *result->_impl;
    if (width < 1) width = 1;
    if (height < 1) height = 1;

    if (window) {
        d.x11 = x11Library();
        if (!d.x11) return nullptr;
        d.xDisplay = d.x11->openDisplay(nullptr);
        if (!d.xDisplay) {
            log("GL: cannot open the X display (is DISPLAY set?)");
            return nullptr;
        }
        d.display = platformDisplay(EGL_PLATFORM_X11_KHR, d.xDisplay);
        if (d.display == EGL_NO_DISPLAY) d.display = eglGetDisplay(reinterpret_cast<EGLNativeDisplayType>(d.xDisplay));
    } else {
        d.display = headlessDisplay();
    }
    if (d.display == EGL_NO_DISPLAY || !eglInitialize(d.display, nullptr, nullptr)) {
        log("GL: no EGL display");
        d.display = EGL_NO_DISPLAY;
        return nullptr;
    }
    if (!eglBindAPI(EGL_OPENGL_ES_API)) {
        log("GL: EGL has no OpenGL ES");
        return nullptr;
    }

    EGLConfig config = nullptr;
    if (window) {
        config = chooseConfig(d.display, EGL_WINDOW_BIT, majorVersion);
        if (!config) {
            log("GL: no EGL window configuration for OpenGL ES %d", majorVersion);
            return nullptr;
        }
        EGLint visualId = 0;
        eglGetConfigAttrib(d.display, config, EGL_NATIVE_VISUAL_ID, &visualId);
        XVisualInfo wanted{};
        wanted.visualid = static_cast<VisualID>(visualId);
        int visualCount = 0;
        XVisualInfo* visual = d.x11->getVisualInfo(d.xDisplay, VisualIDMask, &wanted, &visualCount);
        Window root = DefaultRootWindow(d.xDisplay);
        XSetWindowAttributes attributes{};
        attributes.event_mask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask | StructureNotifyMask;
        unsigned long mask = CWEventMask;
        int depth = CopyFromParent;
        Visual* xVisual = CopyFromParent;
        if (visual) {
            attributes.colormap = d.x11->createColormap(d.xDisplay, root, visual->visual, AllocNone);
            mask |= CWColormap;
            depth = visual->depth;
            xVisual = visual->visual;
        }
        d.xWindow = d.x11->createWindow(d.xDisplay, root, 0, 0, width, height, 0, depth, InputOutput, xVisual, mask, &attributes);
        if (visual) d.x11->free(visual);
        d.x11->storeName(d.xDisplay, d.xWindow, "Pellum Game");
        d.deleteAtom = d.x11->internAtom(d.xDisplay, "WM_DELETE_WINDOW", False);
        d.x11->setWMProtocols(d.xDisplay, d.xWindow, &d.deleteAtom, 1);
        d.x11->mapWindow(d.xDisplay, d.xWindow);
        d.x11->flush(d.xDisplay);
        d.surface = eglCreateWindowSurface(d.display, config, static_cast<EGLNativeWindowType>(d.xWindow), nullptr);
        if (d.surface == EGL_NO_SURFACE) {
            log("GL: cannot create the window surface (EGL error 0x%04X)", eglGetError());
            return nullptr;
        }
    } else {
        config = chooseConfig(d.display, EGL_PBUFFER_BIT, majorVersion);
        if (config) {
            const EGLint pbuffer[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
            d.surface = eglCreatePbufferSurface(d.display, config, pbuffer);
        }
        if (d.surface == EGL_NO_SURFACE) {
            // A surfaceless display draws only into framebuffer objects, which is all the view needs.
            const char* extensions = eglQueryString(d.display, EGL_EXTENSIONS);
            if (!hasExtension(extensions, "EGL_KHR_surfaceless_context")) {
                log("GL: no pbuffer and no surfaceless context for OpenGL ES %d", majorVersion);
                return nullptr;
            }
            if (!config) config = chooseConfig(d.display, 0, majorVersion);
            if (!config) {
                log("GL: no EGL configuration for OpenGL ES %d", majorVersion);
                return nullptr;
            }
        }
    }

    const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, majorVersion, EGL_NONE};
    d.context = eglCreateContext(d.display, config, EGL_NO_CONTEXT, contextAttributes);
    if (d.context == EGL_NO_CONTEXT) return nullptr;
    result->_majorVersion = majorVersion;
    return result;
}

GLContextLinux::~GLContextLinux() = default;

bool GLContextLinux::makeCurrent()
{
    // The current context EGL reports is that of the thread's bound API, which another library
    // (GTK, WebKit) may have switched.
    if (eglQueryAPI() != EGL_OPENGL_ES_API) eglBindAPI(EGL_OPENGL_ES_API);
    return eglMakeCurrent(_impl->display, _impl->surface, _impl->surface, _impl->context) == EGL_TRUE;
}

bool GLContextLinux::isCurrent() const
{
    return eglQueryAPI() == EGL_OPENGL_ES_API && eglGetCurrentContext() == _impl->context &&
           eglGetCurrentSurface(EGL_DRAW) == _impl->surface;
}

void GLContextLinux::clearCurrent()
{
    eglMakeCurrent(_impl->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

bool GLContextLinux::hasWindow() const
{
    return _impl->xWindow != 0;
}

unsigned long GLContextLinux::getWindowId() const
{
    return _impl->xWindow;
}

void GLContextLinux::blitToWindow(unsigned int framebuffer, int width, int height)
{
    if (_majorVersion < 3) return;
    // A blit obeys the scissor test and rasterizer discard: whatever the game left on must not
    // cut what the window shows. Both are restored for the next frame.
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    const GLboolean discard = glIsEnabled(GL_RASTERIZER_DISCARD);
    if (scissor) glDisable(GL_SCISSOR_TEST);
    if (discard) glDisable(GL_RASTERIZER_DISCARD);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    if (scissor) glEnable(GL_SCISSOR_TEST);
    if (discard) glEnable(GL_RASTERIZER_DISCARD);
}

bool GLContextLinux::readWindowPixels(unsigned int framebuffer, int width, int height, uint8_t* rgba)
{
    if (!_impl->xWindow || _majorVersion < 3) return false;
    // The back buffer holds nothing defined after a swap: present the frame into it once more,
    // the way every frame is presented, and read it there.
    blitToWindow(framebuffer, width, height);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    return glGetError() == GL_NO_ERROR;
}

bool GLContextLinux::present(unsigned int framebuffer, int width, int height)
{
    Impl& d = *_impl;
    if (!d.xWindow) {
        glFlush();
        ++_presentedFrames;
        return true;
    }
    blitToWindow(framebuffer, width, height);
    bool swapped = eglSwapBuffers(d.display, d.surface) == EGL_TRUE;
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    if (swapped) ++_presentedFrames;
    return swapped;
}

void GLContextLinux::resizeWindow(int width, int height)
{
    if (_impl->xWindow && width > 0 && height > 0) {
        _impl->x11->resizeWindow(_impl->xDisplay, _impl->xWindow, width, height);
        _impl->x11->flush(_impl->xDisplay);
    }
}

void GLContextLinux::pollEvents(const std::function<void(const WindowEvent&)>& handler)
{
    Impl& d = *_impl;
    if (!d.xDisplay) return;
    while (d.x11->pending(d.xDisplay) > 0) {
        XEvent event;
        d.x11->nextEvent(d.xDisplay, &event);
        WindowEvent out{WindowEvent::Type::MouseMove};
        switch (event.type) {
        case ButtonPress:
            if (event.xbutton.button != Button1) continue;
            d.mouseDown = true;
            out = {WindowEvent::Type::MouseDown, float(event.xbutton.x), float(event.xbutton.y)};
            break;
        case ButtonRelease:
            if (event.xbutton.button != Button1) continue;
            d.mouseDown = false;
            out = {WindowEvent::Type::MouseUp, float(event.xbutton.x), float(event.xbutton.y)};
            break;
        case MotionNotify:
            // The mouse is a finger only while its button is down.
            if (!d.mouseDown) continue;
            out = {WindowEvent::Type::MouseMove, float(event.xmotion.x), float(event.xmotion.y)};
            break;
        case ClientMessage:
            if (static_cast<Atom>(event.xclient.data.l[0]) != d.deleteAtom) continue;
            out = {WindowEvent::Type::Close};
            break;
        default:
            continue;
        }
        if (handler) handler(out);
    }
}

} // namespace pellum2d
