// WebKitGTK loaded on first use.
#include "widgets/linux/PMWebKitLibrary.h"

#include "base/PMLazyLibrary.h"

namespace pellum2d {

namespace {

// Opens the WebKitGTK shared library and binds the listed functions into the table one by one,
// stopping at the first step that returns false.
bool load(WebKitLibrary& t)
{
    LazyLibrary webkit("libwebkit2gtk-4.1.so.0", "web views load no page");
#define PM_WEBKIT_BIND(name) &&webkit.bind(#name, &t.name)
    return webkit.open() PM_WEBKIT_FUNCTIONS(PM_WEBKIT_BIND);
#undef PM_WEBKIT_BIND
}

} // namespace

const WebKitLibrary* webkitLibrary()
{
    return loadOnce(&load);
}

} // namespace pellum2d
