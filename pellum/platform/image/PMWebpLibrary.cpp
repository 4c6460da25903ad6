// libwebp loaded on first use.
#include "platform/image/PMWebpLibrary.h"

#include <mutex>

#include "base/PMLazyLibrary.h"

namespace pellum2d {

const WebpLibrary* webpLibrary()
{
    static WebpLibrary webp;
    static bool loaded = false;
    static std::once_flag once;
    std::call_once(once, [] {
        LazyLibrary library("libwebp.so.7", "WebP pictures cannot be decoded");
        loaded = library.open() && library.bind("WebPInitDecoderConfigInternal", &webp.initDecoderConfigInternal) &&
                 library.bind("WebPGetFeaturesInternal", &webp.getFeaturesInternal) &&
                 library.bind("WebPDecode", &webp.decode) && library.bind("WebPFreeDecBuffer", &webp.freeDecBuffer);
    });
    return loaded ? &webp : nullptr;
}

} // namespace pellum2d
