// The TGA reader on any bytes: header, raw and run-length pixel data, row order and the
// 16-bit conversion.
#include "FuzzSupport.h"
#include "platform/image/TGAlib.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    pellum2d::fuzz::useEveryImageFormat();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    pellum2d::sImageTGA* tga = pellum2d::tgaLoadBuffer(data, static_cast<ssize_t>(size));
    if (tga && tga->status == pellum2d::TGA_OK) {
        if (!tga->imageData || tga->width <= 0 || tga->height <= 0) abort();
        const size_t bytes = size_t(tga->width) * size_t(tga->height) * (tga->pixelDepth / 8);
        volatile unsigned sum = 0;
        for (size_t i = 0; i < bytes; ++i) sum += tga->imageData[i];
    }
    pellum2d::tgaDestroy(tga);
    return 0;
}
