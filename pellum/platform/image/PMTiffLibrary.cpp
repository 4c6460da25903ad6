// libtiff loaded on first use.
#include "platform/image/PMTiffLibrary.h"

#include "base/PMLazyLibrary.h"

namespace pellum2d {

const TiffLibrary* tiffLibrary()
{
    // Made once, by the first caller of any thread.
    static const TiffLibrary* const loaded = []() -> const TiffLibrary* {
        static TiffLibrary tiff;
        LazyLibrary library("libtiff.so.6", "TIFF pictures cannot be decoded");
        return library.open() && library.bind("TIFFOpenOptionsAlloc", &tiff.openOptionsAlloc) &&
               library.bind("TIFFOpenOptionsSetMaxSingleMemAlloc", &tiff.openOptionsSetMaxSingleMemAlloc) &&
               library.bind("TIFFOpenOptionsFree", &tiff.openOptionsFree) &&
               library.bind("TIFFClientOpenExt", &tiff.clientOpenExt) && library.bind("TIFFGetField", &tiff.getField) &&
               library.bind("TIFFReadRGBAImageOriented", &tiff.readRGBAImageOriented) &&
               library.bind("TIFFClose", &tiff.close) && library.bind("_TIFFmalloc", &tiff.malloc) &&
               library.bind("_TIFFfree", &tiff.free) ? &tiff : nullptr;
    }();
    return loaded;
}

} // namespace pellum2d
