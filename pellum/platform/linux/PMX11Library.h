// libX11, loaded when a window is opened: headless runs never load it.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace pellum2d {

// The Xlib functions the window calls.
struct X11Library {
    decltype(&::XOpenDisplay) openDisplay;
    decltype(&::XCloseDisplay) closeDisplay;
    decltype(&::XGetVisualInfo) getVisualInfo;
    decltype(&::XCreateColormap) createColormap;
    decltype(&::XCreateWindow) createWindow;
    decltype(&::XDestroyWindow) destroyWindow;
    decltype(&::XFree) free;
    decltype(&::XStoreName) storeName;
    decltype(&::XInternAtom) internAtom;
    decltype(&::XSetWMProtocols) setWMProtocols;
    decltype(&::XMapWindow) mapWindow;
    decltype(&::XResizeWindow) resizeWindow;
    decltype(&::XFlush) flush;
    decltype(&::XPending) pending;
    decltype(&::XNextEvent) nextEvent;
};

// Loaded once per process, from any thread; null (logged the first time) when it cannot be.
const X11Library* x11Library();

} // namespace pellum2d
