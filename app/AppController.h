// The host application's delegate: launches the game (window, game manager, view, first
// start) and forwards the host's life-cycle, screen and touch events to it.
#pragma once

#include "platform/linux/PMGLContextLinux.h"
#include "platform/linux/PMHostEventScript.h"

namespace pellum2d {

class AppController {
public:
    // The launch sequence; true when the game was set up (the first start is then queued).
    bool didFinishLaunching();

    void applicationWillResignActive();
    void applicationDidBecomeActive();
    void applicationDidEnterBackground();
    void applicationWillEnterForeground();
    void applicationWillTerminate();
    void applicationDidReceiveMemoryWarning();

    // One scripted host event (see PMHostEventScript.h). Quit stops the run loop.
    void deliver(const HostEvent& event);
    // The window's mouse is finger 0.
    void handleWindowEvent(const WindowEvent& event);
};

} // namespace pellum2d
