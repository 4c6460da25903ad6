// libwebp, loaded the first time a WebP picture is decoded: runs of games without WebP pictures
// never load it.
#pragma once

#include <webp/decode.h>

namespace pellum2d {

// The libwebp functions the WebP reader calls (the header's inline helpers wrap the first two).
struct WebpLibrary {
    decltype(&::WebPInitDecoderConfigInternal) initDecoderConfigInternal;
    decltype(&::WebPGetFeaturesInternal) getFeaturesInternal;
    decltype(&::WebPDecode) decode;
    decltype(&::WebPFreeDecBuffer) freeDecBuffer;

    int initDecoderConfig(WebPDecoderConfig* config) const
    {
        return initDecoderConfigInternal(config, WEBP_DECODER_ABI_VERSION);
    }
    VP8StatusCode getFeatures(const uint8_t* data, size_t size, WebPBitstreamFeatures* features) const
    {
        return getFeaturesInternal(data, size, features, WEBP_DECODER_ABI_VERSION);
    }
};

// Loaded once per process, from any thread; null (logged the first time) when it cannot be.
const WebpLibrary* webpLibrary();

} // namespace pellum2d
