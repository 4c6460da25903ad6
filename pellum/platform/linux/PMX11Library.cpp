// libX11 loaded on first use.
#include "platform/linux/PMX11Library.h"

#include "base/PMLazyLibrary.h"

namespace pellum2d {

namespace {

// Binds the Xlib functions the window calls into a table of pointers and hands that table out.
// x11Library gives fill to loadOnce; fill opens the library first, then looks up each name, and
// succeeds only when all were bound.
bool fill(X11Library& x)
{
    LazyLibrary library("libX11.so.6", "no window can be opened");
    // The chain stops at the first failure, so one missing symbol fails the whole table.
    return library.open() && library.bind("XOpenDisplay", &x.openDisplay) &&
           library.bind("XCloseDisplay", &x.closeDisplay) && library.bind("XGetVisualInfo", &x.getVisualInfo) &&
           library.bind("XCreateColormap", &x.createColormap) && library.bind("XCreateWindow", &x.createWindow) &&
           library.bind("XDestroyWindow", &x.destroyWindow) && library.bind("XFree", &x.free) &&
           library.bind("XStoreName", &x.storeName) && library.bind("XInternAtom", &x.internAtom) &&
           library.bind("XSetWMProtocols", &x.setWMProtocols) && library.bind("XMapWindow", &x.mapWindow) &&
           library.bind("XResizeWindow", &x.resizeWindow) && library.bind("XFlush", &x.flush) &&
           library.bind("XPending", &x.pending) && library.bind("XNextEvent", &x.nextEvent);
}

} // namespace

const X11Library* x11Library()
{
    return loadOnce(&fill);
}

} // namespace pellum2d
