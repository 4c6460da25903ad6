// Pieces of the image loader that its tests and fuzz targets check on their own: the decoding
// of data: URLs and the RGBA widening of loaded images. Not for other modules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pellum2d {
namespace jsbinternal {

// The bytes after the first "base64," of a data: URL, decoded into a buffer from the C allocator
// (*out), and their count; 0 with *out null when there are none or the text is not base64.
int decodeDataURL(const std::string& url, unsigned char** out);
// Widens decoded pixels of an uncompressed GL format to RGBA8; null for formats it cannot
// read or for too few source bytes. The result comes from allocatePixelBuffer (free() it).
unsigned char* expandToRGBA(const unsigned char* pixels, size_t pixelBytes, int width, int height,
                            uint32_t glFormat, uint32_t glType);

} // namespace jsbinternal
} // namespace pellum2d
