// libtiff, loaded the first time a TIFF picture is decoded: most games have none, and their
// runs then never load it (nor the codec libraries it brings).
#pragma once

#include <tiffio.h>

namespace pellum2d {

// The libtiff functions the TIFF reader calls.
struct TiffLibrary {
    decltype(&::TIFFOpenOptionsAlloc) openOptionsAlloc;
    decltype(&::TIFFOpenOptionsSetMaxSingleMemAlloc) openOptionsSetMaxSingleMemAlloc;
    decltype(&::TIFFOpenOptionsFree) openOptionsFree;
    decltype(&::TIFFClientOpenExt) clientOpenExt;
    decltype(&::TIFFGetField) getField;
    decltype(&::TIFFReadRGBAImageOriented) readRGBAImageOriented;
    decltype(&::TIFFClose) close;
    decltype(&::_TIFFmalloc) malloc;
    decltype(&::_TIFFfree) free;
};

// Loaded once per process, from any thread; null (logged the first time) when it cannot be.
const TiffLibrary* tiffLibrary();

} // namespace pellum2d
