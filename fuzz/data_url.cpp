// jsb.loadImage of a data: URL, native side: the URL text decoded from base64, the bytes decoded
// as an image, and uncompressed pixels widened to RGBA as the loader's worker does.
#include "FuzzSupport.h"
#include "manual/jsb_image_loader_internal.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    pellum2d::fuzz::useEveryImageFormat();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string url = "data:image/png;base64," + std::string(reinterpret_cast<const char*>(data), size);
    unsigned char* bytes = nullptr;
    const int length = pellum2d::jsbinternal::decodeDataURL(url, &bytes);
    if ((length > 0) != (bytes != nullptr)) abort();
    if (length > 0) {
        auto* image = new pellum2d::Image();
        if (image->initWithImageData(bytes, length)) {
            pellum2d::fuzz::checkDecodedImage(*image);
            const pellum2d::Image::PixelFormatInfo& info = image->getPixelFormatInfo();
            if (!info.compressed && info.format != 0x1908) {
                unsigned char* rgba = pellum2d::jsbinternal::expandToRGBA(
                    image->getData(), static_cast<size_t>(image->getDataLen()), image->getWidth(), image->getHeight(),
                    info.format, info.type);
                free(rgba);
            }
        }
        image->release();
    }
    free(bytes);
    return 0;
}
