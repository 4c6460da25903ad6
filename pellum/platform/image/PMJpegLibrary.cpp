// libjpeg loaded on first use.
#include "platform/image/PMJpegLibrary.h"

#include "base/PMLazyLibrary.h"

namespace pellum2d {

namespace {

// Resolves the libjpeg functions by name into one table of pointers, which jpegLibrary() obtains
// by passing fill() to loadOnce().
bool fill(JpegLibrary& jpeg)
{
    // The number in the name is the library's ABI version; it has to match the jpeglib.h that the
    // pointer types come from.
    LazyLibrary library("libjpeg.so.62", "JPEG pictures cannot be decoded or written");
    // The chain stops at the first step that fails, so nothing is bound unless open() succeeded,
    // and true means that the whole table is set.
    return library.open() && library.bind("jpeg_std_error", &jpeg.stdError) &&
           library.bind("jpeg_CreateCompress", &jpeg.createCompress) &&
           library.bind("jpeg_destroy_compress", &jpeg.destroyCompress) &&
           library.bind("jpeg_mem_dest", &jpeg.memDest) && library.bind("jpeg_set_defaults", &jpeg.setDefaults) &&
           library.bind("jpeg_set_quality", &jpeg.setQuality) &&
           library.bind("jpeg_start_compress", &jpeg.startCompress) &&
           library.bind("jpeg_write_scanlines", &jpeg.writeScanlines) &&
           library.bind("jpeg_finish_compress", &jpeg.finishCompress) &&
           library.bind("jpeg_CreateDecompress", &jpeg.createDecompress) &&
           library.bind("jpeg_destroy_decompress", &jpeg.destroyDecompress) &&
           library.bind("jpeg_mem_src", &jpeg.memSrc) && library.bind("jpeg_read_header", &jpeg.readHeader) &&
           library.bind("jpeg_start_decompress", &jpeg.startDecompress) &&
           library.bind("jpeg_read_scanlines", &jpeg.readScanlines);
}

} // namespace

const JpegLibrary* jpegLibrary()
{
    return loadOnce(&fill);
}

} // namespace pellum2d
