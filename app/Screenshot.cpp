// PNG writing through libpng, for gameapp's --screenshot.
#include "app/Screenshot.h"

#include <png.h>

#include <cstdio>

#include "base/PMAtomicFile.h"
#include "base/PMLog.h"

namespace pellum2d {

namespace {

// Turns raw pixels into a PNG file in two stages. writePNG checks the size and has encodePNG run
// libpng, whose output lands piece by piece in a byte vector through the write callback; only a
// complete encoding goes on to the file.
void appendBytes(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Has to exist although a vector needs no flushing: given a null flush function, libpng may use
// its default, which treats the I/O pointer as a FILE*.
void flushNothing(png_structp) {}

bool encodePNG(const std::vector<uint8_t>& rgba, int width, int height, std::vector<uint8_t>* out)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports errors by jumping back to this setjmp, which then returns non-zero, so a
    // failure in any later call ends in the clean-up below.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
        return false;
    }
    png_set_write_fn(png, out, appendBytes, flushNothing);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, const_cast<png_bytep>(rgba.data() + static_cast<size_t>(y) * width * 4));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

bool writePNG(const std::string& path, const std::vector<uint8_t>& rgba, int width, int height)
{
    // Four bytes per pixel: 2 x 3 needs at least 24, and bytes beyond that are ignored.
    if (width <= 0 || height <= 0 || rgba.size() < static_cast<size_t>(width) * height * 4) return false;
    // Encoded in memory and written whole, so that a failed run never leaves half a picture.
    std::vector<uint8_t> encoded;
    if (!encodePNG(rgba, width, height, &encoded) || !writeFileAtomically(path, encoded.data(), encoded.size())) {
        log("screenshot: cannot write %s", path.c_str());
        return false;
    }
    return true;
}

} // namespace pellum2d
