// Image::initWithImageData on any bytes: every container it recognises (PNG, JPEG, TIFF, WebP,
// PVR, PKM, ASTC, DDS, TGA) under the "encode", PMZ and gzip layers, on a device that keeps
// every compressed format.
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    pellum2d::fuzz::useEveryImageFormat();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto* image = new pellum2d::Image();
    if (image->initWithImageData(data, static_cast<ssize_t>(size))) pellum2d::fuzz::checkDecodedImage(*image);
    image->release();
    return 0;
}
