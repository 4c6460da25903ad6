// libtiff loaded on first use.
#include "platform/image/PMTiffLibrary.h"

#include "base/PMLazyLibrary.h"

namespace pellum2d {

namespace {

// Resolves the libtiff functions by name into one table of pointers, which tiffLibrary() obtains
// by passing fill() to loadOnce().
bool fill(TiffLibrary& tiff)
{
    LazyLibrary library("libtiff.so.6", "TIFF pictures cannot be decoded");
    // The compiler cannot check a name string against the field beside it, so change both
    // together; one failed bind() fails the whole load.
    return library.open() && library.bind("TIFFOpenOptionsAlloc", &tiff.openOptionsAlloc) &&
           library.bind("TIFFOpenOptionsSetMaxSingleMemAlloc", &tiff.openOptionsSetMaxSingleMemAlloc) &&
           library.bind("TIFFOpenOptionsFree", &tiff.openOptionsFree) &&
           library.bind("TIFFClientOpenExt", &tiff.clientOpenExt) && library.bind("TIFFGetField", &tiff.getField) &&
           library.bind("TIFFReadRGBAImageOriented", &tiff.readRGBAImageOriented) &&
           library.bind("TIFFClose", &tiff.close) && library.bind("_TIFFmalloc", &tiff.malloc) &&
           library.bind("_TIFFfree", &tiff.free);
}

} // namespace

const TiffLibrary* tiffLibrary()
{
    return loadOnce(&fill);
}

} // namespace pellum2d
