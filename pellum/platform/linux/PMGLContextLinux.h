// The GL context behind the game view on Linux: OpenGL ES through EGL, on a headless surface
// (a pbuffer, or none, on an EGL device's display of the game's own, else on the surfaceless
// display) or in an X11 window. The view draws into its own
// framebuffer; present copies that framebuffer into the window (headless: nothing to show).
// Only this layer includes EGL and X11 headers.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace pellum2d {

struct WindowEvent {
    enum class Type { MouseDown, MouseMove, MouseUp, Close };
    Type type;
    float x = 0, y = 0;   // window pixels, origin top left
};

class GLContextLinux {
public:
    // A context for OpenGL ES `majorVersion` (3 or 2). With `window`, also opens an X11 window
    // of the given pixel size. Null (with a log line saying why) when it cannot be made.
    static std::unique_ptr<GLContextLinux> create(int majorVersion, bool window, int width, int height);
    // Starts making the context the game view will ask for (OpenGL ES 3, else 2) on another
    // thread, so that loading the GL driver overlaps other start-up work. The next create()
    // with the same `window` waits for it and takes it over (a window is resized to the size
    // asked then); the context is never current on that thread, so it can be made current on
    // the caller's. Call it once, before anything else uses EGL.
    static void prepareAsync(bool window, int width, int height);
    ~GLContextLinux();

    // Binds OpenGL ES as the thread's API first: another library may have bound another.
    bool makeCurrent();
    // Current for OpenGL ES on this thread, with its own surface.
    bool isCurrent() const;
    void clearCurrent();
    int getMajorVersion() const { return _majorVersion; }
    bool hasWindow() const;
    // The X11 window's id (0 headless): native widgets are laid over it as its child windows.
    unsigned long getWindowId() const;

    // Shows the colour of `framebuffer` (width x height pixels): into the window and swapped,
    // or, headless, flushed. Leaves `framebuffer` bound. False when the swap failed.
    bool present(unsigned int framebuffer, int width, int height);
    // How many frames present() has shown so far.
    uint64_t getPresentedFrames() const { return _presentedFrames; }
    // What the window shows of that framebuffer, bottom row first; false without a window.
    bool readWindowPixels(unsigned int framebuffer, int width, int height, uint8_t* rgba);
    // The window follows the drawable size.
    void resizeWindow(int width, int height);
    // Delivers pending window events; nothing headless.
    void pollEvents(const std::function<void(const WindowEvent&)>& handler);

private:
    static std::unique_ptr<GLContextLinux> make(int majorVersion, bool window, int width, int height);
    void blitToWindow(unsigned int framebuffer, int width, int height);
    GLContextLinux() = default;
    struct Impl;
    std::unique_ptr<Impl> _impl;
    int _majorVersion = 0;
    uint64_t _presentedFrames = 0;
};

} // namespace pellum2d
