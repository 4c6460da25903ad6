// libwebp loaded on first use.
#include "platform/image/PMWebpLibrary.h"

#include "base/PMLazyLibrary.h"

namespace pellum2d {

namespace {

// Resolves the libwebp functions by name into the table that webpLibrary() obtains through
// loadOnce().
bool fill(WebpLibrary& webp)
{
    LazyLibrary library("libwebp.so.7", "WebP pictures cannot be decoded");
    // WebPInitDecoderConfig and WebPGetFeatures are inline in the header, so the Internal
    // functions beneath them are bound instead.
    return library.open() && library.bind("WebPInitDecoderConfigInternal", &webp.initDecoderConfigInternal) &&
           library.bind("WebPGetFeaturesInternal", &webp.getFeaturesInternal) &&
           library.bind("WebPDecode", &webp.decode) && library.bind("WebPFreeDecBuffer", &webp.freeDecBuffer);
}

} // namespace

const WebpLibrary* webpLibrary()
{
    return loadOnce(&fill);
}

} // namespace pellum2d
