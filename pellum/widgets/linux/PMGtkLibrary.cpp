// GTK 3 and the libraries under it, loaded on first use.
#include "widgets/linux/PMGtkLibrary.h"

#include "base/PMLazyLibrary.h"

namespace pellum2d {

namespace {

// Opens the libraries one after another, fills the function table from them, and reports success
// only if every library opened and every function was found.
constexpr const char* kConsequence = "no web page, video view or windowed edit box can be shown";

bool load(GtkLibrary& t)
{
    LazyLibrary glib("libglib-2.0.so.0", kConsequence);
    LazyLibrary gobject("libgobject-2.0.so.0", kConsequence);
    LazyLibrary cairo("libcairo.so.2", kConsequence);
    LazyLibrary gdk("libgdk-3.so.0", kConsequence);
    LazyLibrary gtk("libgtk-3.so.0", kConsequence);
    LazyLibrary x11("libX11.so.6", kConsequence);
    if (!glib.open() || !gobject.open() || !cairo.open() || !gdk.open() || !gtk.open() || !x11.open()) return false;
// Each list entry adds one && term: X(glib, g_free) becomes && glib.bind("g_free", &t.g_free), so
// binding stops at the first failure.
#define PM_GTK_BIND(library, name) && library.bind(#name, &t.name)
    return true PM_GTK_FUNCTIONS(PM_GTK_BIND);
#undef PM_GTK_BIND
}

} // namespace

const GtkLibrary* gtkLibrary()
{
    return loadOnce(&load);
}

} // namespace pellum2d
