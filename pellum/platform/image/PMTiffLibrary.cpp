// libtiff loaded on first use.
#include "platform/image/PMTiffLibrary.h"

#include <mutex>

#include "base/PMLazyLibrary.h"

namespace pellum2d {

const TiffLibrary* tiffLibrary()
{
    static TiffLibrary tiff;
    static bool loaded = false;
    static std::once_flag once;
    std::call_once(once, [] {
        LazyLibrary library("libtiff.so.6", "TIFF pictures cannot be decoded");
        loaded = library.open() && library.bind("TIFFOpenOptionsAlloc", &tiff.openOptionsAlloc) &&
                 library.bind("TIFFOpenOptionsSetMaxSingleMemAlloc", &tiff.openOptionsSetMaxSingleMemAlloc) &&
                 library.bind("TIFFOpenOptionsFree", &tiff.openOptionsFree) &&
                 library.bind("TIFFClientOpenExt", &tiff.clientOpenExt) && library.bind("TIFFGetField", &tiff.getField) &&
                 library.bind("TIFFReadRGBAImageOriented", &tiff.readRGBAImageOriented) &&
                 library.bind("TIFFClose", &tiff.close) && library.bind("_TIFFmalloc", &tiff.malloc) &&
                 library.bind("_TIFFfree", &tiff.free);
    });
    return loaded ? &tiff : nullptr;
}

} // namespace pellum2d
