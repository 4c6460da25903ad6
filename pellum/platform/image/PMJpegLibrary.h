// libjpeg, loaded the first time a JPEG picture is decoded or written: most games' first frames
// have none, and their start-up then neither loads nor relocates it.
#pragma once

#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

namespace pellum2d {

// The libjpeg functions the JPEG reader and writer call (jpeg_create_compress and
// jpeg_create_decompress are macros over the two Create functions).
struct JpegLibrary {
    decltype(&::jpeg_std_error) stdError;
    decltype(&::jpeg_CreateCompress) createCompress;
    decltype(&::jpeg_destroy_compress) destroyCompress;
    decltype(&::jpeg_mem_dest) memDest;
    decltype(&::jpeg_set_defaults) setDefaults;
    decltype(&::jpeg_set_quality) setQuality;
    decltype(&::jpeg_start_compress) startCompress;
    decltype(&::jpeg_write_scanlines) writeScanlines;
    decltype(&::jpeg_finish_compress) finishCompress;
    decltype(&::jpeg_CreateDecompress) createDecompress;
    decltype(&::jpeg_destroy_decompress) destroyDecompress;
    decltype(&::jpeg_mem_src) memSrc;
    decltype(&::jpeg_read_header) readHeader;
    decltype(&::jpeg_start_decompress) startDecompress;
    decltype(&::jpeg_read_scanlines) readScanlines;
};

// Loaded once per process, from any thread; null (logged the first time) when it cannot be.
const JpegLibrary* jpegLibrary();

} // namespace pellum2d
