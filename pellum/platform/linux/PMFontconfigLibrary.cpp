// fontconfig loaded on first use.
#include "platform/linux/PMFontconfigLibrary.h"

#include "base/PMLazyLibrary.h"

namespace pellum2d {

namespace {

// Fills a table of fontconfig entry points by name, once, and hands out the result through
// loadOnce.
bool fill(FontconfigLibrary& fc)
{
    LazyLibrary library("libfontconfig.so.1", "fonts cannot be registered, listed or looked up by name");
    // The chain stops at the first failure, so true means every pointer listed is bound and users
    // need no check for each one. A single missing name, even the last, fails the whole table.
    return library.open() && library.bind("FcConfigAppFontAddFile", &fc.configAppFontAddFile) &&
           library.bind("FcConfigAppFontClear", &fc.configAppFontClear) &&
           library.bind("FcConfigGetCurrent", &fc.configGetCurrent) &&
           library.bind("FcPatternCreate", &fc.patternCreate) && library.bind("FcPatternDestroy", &fc.patternDestroy) &&
           library.bind("FcPatternGetString", &fc.patternGetString) &&
           library.bind("FcPatternGetInteger", &fc.patternGetInteger) &&
           library.bind("FcObjectSetBuild", &fc.objectSetBuild) &&
           library.bind("FcObjectSetDestroy", &fc.objectSetDestroy) && library.bind("FcFontList", &fc.fontList) &&
           library.bind("FcFontSetDestroy", &fc.fontSetDestroy) &&
           library.bind("FcStrCmpIgnoreCase", &fc.strCmpIgnoreCase) &&
           library.bind("FcWeightToOpenType", &fc.weightToOpenType);
}

} // namespace

// Callers test the result for null before using it, as addToConfiguration does.
const FontconfigLibrary* fontconfigLibrary()
{
    return loadOnce(&fill);
}

} // namespace pellum2d
