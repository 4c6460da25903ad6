// libX11 loaded on first use.
#include "platform/linux/PMX11Library.h"

#include <mutex>

#include "base/PMLazyLibrary.h"

namespace pellum2d {

const X11Library* x11Library()
{
    static X11Library x;
    static bool loaded = false;
    static std::once_flag once;
    std::call_once(once, [] {
        LazyLibrary library("libX11.so.6", "no window can be opened");
        loaded = library.open() && library.bind("XOpenDisplay", &x.openDisplay) &&
                 library.bind("XCloseDisplay", &x.closeDisplay) && library.bind("XGetVisualInfo", &x.getVisualInfo) &&
                 library.bind("XCreateColormap", &x.createColormap) && library.bind("XCreateWindow", &x.createWindow) &&
                 library.bind("XDestroyWindow", &x.destroyWindow) && library.bind("XFree", &x.free) &&
                 library.bind("XStoreName", &x.storeName) && library.bind("XInternAtom", &x.internAtom) &&
                 library.bind("XSetWMProtocols", &x.setWMProtocols) && library.bind("XMapWindow", &x.mapWindow) &&
                 library.bind("XResizeWindow", &x.resizeWindow) && library.bind("XFlush", &x.flush) &&
                 library.bind("XPending", &x.pending) && library.bind("XNextEvent", &x.nextEvent);
    });
    return loaded ? &x : nullptr;
}

} // namespace pellum2d
