// GTK start-up, its pump in the run loop, and the windows widgets are shown in.
#include "widgets/linux/PMWidgetHost.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/PMLog.h"
#include "platform/PMApplication.h"
#include "platform/PMEAGLView.h"
#include "platform/linux/PMGLContextLinux.h"
#include "platform/linux/PMHost.h"
#include "platform/linux/PMRunLoop.h"

namespace pellum2d {
namespace widgets {

namespace {

// A turn of the run loop handles at most this many GTK events, so that a page that keeps GTK
// busy cannot starve the game's frames.
constexpr int kEventsPerTurn = 64;

const GtkLibrary* start()
{
    const GtkLibrary* gtk = gtkLibrary();
    if (!gtk) return nullptr;
    // GTK would otherwise switch the process to the user's locale, and with it the way the
    // engine prints and parses numbers.
    gtk->gtk_disable_setlocale();
    gtk->gdk_set_allowed_backends("x11");
    if (!gtk->gtk_init_check(nullptr, nullptr)) {
        const char* display = getenv("DISPLAY");
        log("widgets: GTK cannot open a display (%s%s); web views load no page", display ? "DISPLAY=" : "DISPLAY is not set",
            display ? display : "");
        return nullptr;
    }
    RunLoop::getInstance()->addPoller([gtk] {
        RunLoop* loop = RunLoop::getInstance();
        const GameContextScope keep;
        for (int i = 0; i < kEventsPerTurn && !loop->isStopping() && gtk->g_main_context_iteration(nullptr, FALSE); ++i) {
            keepGameContext();
            // What an event posted to the main queue (the edit box's cut to its maximum length)
            // has run when the next event comes, as between the events of a device.
            loop->runPostedBlocks();
        }
    });
    return gtk;
}

GdkDisplay* display(const GtkLibrary* gtk)
{
    return gtk->gdk_display_get_default();
}

} // namespace

const GtkLibrary* startGtk()
{
    static const GtkLibrary* started = start();
    return started;
}

void keepGameContext()
{
    Application* app = Application::getInstance();
    PMEAGLView* view = app ? app->getView() : nullptr;
    GLContextLinux* context = view ? view->getContext() : nullptr;
    if (!context || context->isCurrent()) return;
    if (!context->makeCurrent()) {
        static bool logged = false;
        if (!logged) log("widgets: the game's GL context cannot be made current again after a widget call");
        logged = true;
    }
}

unsigned long gameWindowId()
{
    Application* app = Application::getInstance();
    PMEAGLView* view = app ? app->getView() : nullptr;
    return view && view->getContext() ? view->getContext()->getWindowId() : 0;
}

float gameViewScale()
{
    Application* app = Application::getInstance();
    if (app && app->getView() && app->getView()->getContentScaleFactor() > 0) return app->getView()->getContentScaleFactor();
    return Host::get().screenScale > 0 ? Host::get().screenScale : 1;
}

OverlayWindow::OverlayWindow(const GtkLibrary* gtk) : _gtk(gtk)
{
    const widgets::GameContextScope keep;
    const unsigned long parent = gameWindowId();
    _inGameWindow = parent != 0;
    if (!_inGameWindow) {
        _window = gtk->gtk_offscreen_window_new();
        return;
    }
    _window = gtk->gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk->gtk_window_set_decorated(GTK_WINDOW(_window), FALSE);
    gtk->gtk_widget_realize(_window);
    // Made a child of the game's window before it is ever mapped, so that no window manager
    // takes it for a window of its own.
    GdkDisplay* gdkDisplay = display(gtk);
    Display* xDisplay = gtk->gdk_x11_display_get_xdisplay(gdkDisplay);
    gtk->gdk_x11_display_error_trap_push(gdkDisplay);
    gtk->XReparentWindow(xDisplay, gtk->gdk_x11_window_get_xid(gtk->gtk_widget_get_window(_window)), parent, 0, 0);
    gtk->XSync(xDisplay, False);
    gtk->gdk_x11_display_error_trap_pop_ignored(gdkDisplay);
}

OverlayWindow::~OverlayWindow()
{
    const widgets::GameContextScope keep;
    if (_window) _gtk->gtk_widget_destroy(_window);
}

void OverlayWindow::setFrame(float x, float y, float width, float height)
{
    const float scale = gameViewScale();
    _x = static_cast<int>(std::lround(x * scale));
    _y = static_cast<int>(std::lround(y * scale));
    _width = std::max(0, static_cast<int>(std::lround(width * scale)));
    _height = std::max(0, static_cast<int>(std::lround(height * scale)));
    place();
}

void OverlayWindow::setShown(bool shown)
{
    _shown = shown;
    place();
}

void OverlayWindow::place()
{
    const widgets::GameContextScope keep;
    const bool visible = _shown && _width > 0 && _height > 0;
    if (_width > 0 && _height > 0) {
        _gtk->gtk_widget_set_size_request(_window, _width, _height);
        _gtk->gtk_window_resize(GTK_WINDOW(_window), _width, _height);
        if (_inGameWindow) _gtk->gtk_window_move(GTK_WINDOW(_window), _x, _y);
    }
    if (visible && !_mapped) {
        _gtk->gtk_widget_show_all(_window);
        _mapped = true;
    } else if (!visible && _mapped) {
        _gtk->gtk_widget_hide(_window);
        _mapped = false;
    }
    // GTK places a top-level window where a window manager would; inside the game's window
    // nobody does, so the window is put at its rectangle directly.
    if (_inGameWindow && _mapped) {
        if (GdkWindow* gdkWindow = _gtk->gtk_widget_get_window(_window))
            _gtk->gdk_window_move_resize(gdkWindow, _x, _y, _width, _height);
    }
}

void OverlayWindow::takeKeyboardFocus()
{
    const widgets::GameContextScope keep;
    if (!_inGameWindow || !_mapped) return;
    GdkWindow* gdkWindow = _gtk->gtk_widget_get_window(_window);
    if (!gdkWindow) return;
    GdkDisplay* gdkDisplay = display(_gtk);
    Display* xDisplay = _gtk->gdk_x11_display_get_xdisplay(gdkDisplay);
    // A window that is not viewable (the game's window unmapped) refuses the focus: ignored.
    _gtk->gdk_x11_display_error_trap_push(gdkDisplay);
    _gtk->XSetInputFocus(xDisplay, _gtk->gdk_x11_window_get_xid(gdkWindow), RevertToParent, CurrentTime);
    _gtk->gdk_x11_display_error_trap_pop_ignored(gdkDisplay);
}

} // namespace widgets
} // namespace pellum2d
