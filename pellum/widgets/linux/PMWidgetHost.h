// What the native widgets share on Linux: GTK, started once on the main thread and pumped by the
// run loop, and the windows that lay a widget over the game view.
//
// With a game window (gameapp --window) a widget is a borderless child window of the game's own
// X11 window, at a rectangle of the view, so it moves and is clipped with it; the person types,
// clicks and sees it there. Headless, a widget that must run unseen (a web page) lives in an
// off-screen GTK window; GTK then still needs a display (tests start Xvfb).
//
// Does not: follow the game window's resizes (widgets keep the rectangles scripts gave them),
// blend a widget with the game below it (X11 child windows are opaque without a compositor).
#pragma once

#include "widgets/linux/PMGtkLibrary.h"

namespace pellum2d {
namespace widgets {

// GTK with its X11 backend, started on the first call with the process's locale left as it is
// and its main context pumped by the run loop from then on. Null for the rest of the process,
// after one log line, when GTK cannot be loaded or no display can be opened. Main thread only.
const GtkLibrary* startGtk();

// Makes the game's GL context current again when a GTK or WebKit call left another context (or
// none) current on the main thread: WebKit makes contexts of its own current while it probes the
// GPU, and the game's drawing, read-backs and scripts go on right after. Cheap when nothing
// changed. Main thread only.
void keepGameContext();

// Keeps the game's context current on both sides of a widget operation or signal handler that
// calls GTK or WebKit: before (a handler may run scripts that draw) and after (the caller draws).
class GameContextScope {
public:
    GameContextScope() { keepGameContext(); }
    ~GameContextScope() { keepGameContext(); }
    GameContextScope(const GameContextScope&) = delete;
    GameContextScope& operator=(const GameContextScope&) = delete;
};

// The game view's X11 window, 0 when the game runs headless.
unsigned long gameWindowId();
// Pixels of the game view per point.
float gameViewScale();

// A GTK window holding one widget over the game view: a child window of the game's window when
// there is one, else an off-screen window. It is shown only while it is both shown and has a
// non-empty frame.
class OverlayWindow {
public:
    explicit OverlayWindow(const GtkLibrary* gtk);
    ~OverlayWindow();
    OverlayWindow(const OverlayWindow&) = delete;
    OverlayWindow& operator=(const OverlayWindow&) = delete;

    GtkWidget* window() const { return _window; }
    bool isInGameWindow() const { return _inGameWindow; }

    // The rectangle in points of the game view.
    void setFrame(float x, float y, float width, float height);
    void setShown(bool shown);
    bool isShown() const { return _shown; }
    // Keyboard input goes to this window (a child window gets no focus from a window manager).
    void takeKeyboardFocus();

private:
    void place();

    const GtkLibrary* _gtk;
    GtkWidget* _window = nullptr;
    bool _inGameWindow = false;
    bool _shown = false;
    bool _mapped = false;
    int _x = 0, _y = 0, _width = 0, _height = 0;   // pixels
};

} // namespace widgets
} // namespace pellum2d
