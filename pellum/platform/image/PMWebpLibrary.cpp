// libwebp loaded on first use.
#include "platform/image/PMWebpLibrary.h"

#include "base/PMLazyLibrary.h"

namespace pellum2d {

const WebpLibrary* webpLibrary()
{
    // Made once, by the first caller of any thread.
    static const WebpLibrary* const loaded = []() -> const WebpLibrary* {
        static WebpLibrary webp;
        LazyLibrary library("libwebp.so.7", "WebP pictures cannot be decoded");
        return library.open() && library.bind("WebPInitDecoderConfigInternal", &webp.initDecoderConfigInternal) &&
               library.bind("WebPGetFeaturesInternal", &webp.getFeaturesInternal) &&
               library.bind("WebPDecode", &webp.decode) && library.bind("WebPFreeDecBuffer", &webp.freeDecBuffer) ? &webp : nullptr;
    }();
    return loaded;
}

} // namespace pellum2d
