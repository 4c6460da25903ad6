// Shared set-up of the fuzz targets: the image readers see a device that takes every compressed
// format they know, and the size limits are small enough that one input never costs seconds.
#pragma once

#include "base/ZipUtils.h"
#include "platform/image/PMImage.h"
#include "platform/image/PMImageDeviceSupport.h"

#include <cstdint>
#include <cstdlib>

namespace pellum2d {
namespace fuzz {

inline void useEveryImageFormat()
{
    ImageDeviceSupport support;
    support.npot = true;
    support.pvrtc = true;
    support.etc2 = true;
    support.astc = true;
    support.s3tc = true;
    support.bgra8888 = true;
    setImageDeviceSupport(&support);
    setImageDecodeLimits({4096, int64_t(1) << 22});
    ZipUtils::setMaxInflatedSize(ssize_t(16) << 20);
}

// What a caller of a decoded image relies on: every byte of the data and of each mipmap level can
// be read, and plain pixels cover width x height (they are uploaded as such). Reading them lets
// the address sanitizer see a level that points past the buffer; a broken promise aborts.
inline void checkDecodedImage(const Image& image)
{
    const unsigned char* data = image.getData();
    const ssize_t length = image.getDataLen();
    if (length < 0 || (length > 0 && !data)) abort();
    volatile unsigned sum = 0;
    for (ssize_t i = 0; i < length; ++i) sum += data[i];
    for (int i = 0; i < image.getNumberOfMipmaps(); ++i) {
        const MipmapLevel& level = image.getMipmaps()[i];
        if (level.offset < 0 || level.length < 0 || int64_t(level.offset) + level.length > length) abort();
    }
    const Image::PixelFormatInfo* info = Image::findPixelFormatInfo(image.getPixelFormat());
    if (info && !info->compressed && image.getNumberOfMipmaps() == 0) {
        const int64_t needed = int64_t(image.getWidth()) * image.getHeight() * info->bpp / 8;
        if (length < needed) abort();
    }
}

} // namespace fuzz
} // namespace pellum2d
