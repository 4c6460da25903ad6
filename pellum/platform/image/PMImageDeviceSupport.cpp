// The capability answers the image readers use.
#include "platform/image/PMImageDeviceSupport.h"

#include "base/PMLog.h"
#include "platform/image/PMImageDecodeBudget.h"
#include "renderer/gfx/PMConfiguration.h"

#include <mutex>

namespace pellum2d {

namespace {

// Answers what the image readers ask before they decode: which formats the device takes, which
// limits apply and whether a claimed size is accepted. The override and the limits share
// s_overrideMutex and are handed out as copies, so a caller works on a snapshot.
// checkImageDecodeSize tests the sides, then the area, and last reserves memory, where it may
// block.
std::mutex s_overrideMutex;
bool s_hasOverride = false;
ImageDeviceSupport s_override;
ImageDecodeLimits s_limits;

} // namespace

ImageDeviceSupport getImageDeviceSupport()
{
    {
        // The lock ends with this block, so Configuration is queried without it.
        std::lock_guard<std::mutex> lock(s_overrideMutex);
        if (s_hasOverride) return s_override;
    }
    ImageDeviceSupport support;
    const Configuration* conf = Configuration::getInstance();
    // The struct's defaults stand here: npot true, no compressed formats, maxTextureSize 0 for
    // unknown.
    if (!conf) return support;
    support.npot = conf->supportsNPOT();
    support.pvrtc = conf->supportsPVRTC();
    support.etc = conf->supportsETC();
    support.etc2 = conf->supportsETC2();
    support.astc = conf->supportsASTC();
    support.s3tc = conf->supportsS3TC();
    support.bgra8888 = conf->supportsBGRA8888();
    support.maxTextureSize = conf->getMaxTextureSize();
    return support;
}

void setImageDeviceSupport(const ImageDeviceSupport* support)
{
    std::lock_guard<std::mutex> lock(s_overrideMutex);
    // On null the flag alone switches back to Configuration; s_override keeps its old contents.
    s_hasOverride = support != nullptr;
    if (support) s_override = *support;
}

ImageDecodeLimits getImageDecodeLimits()
{
    std::lock_guard<std::mutex> lock(s_overrideMutex);
    return s_limits;
}

void setImageDecodeLimits(const ImageDecodeLimits& limits)
{
    std::lock_guard<std::mutex> lock(s_overrideMutex);
    s_limits = limits;
}

bool checkImageDecodeSize(const char* reader, uint64_t width, uint64_t height)
{
    const ImageDecodeLimits limits = getImageDecodeLimits();
    int64_t maxSide = limits.maxSide;
    if (maxSide <= 0) {
        const int deviceMax = getImageDeviceSupport().maxTextureSize;
        maxSide = deviceMax > 0 ? deviceMax : ImageDecodeLimits::kFallbackMaxSide;
    }
    // maxSide is positive by now, so the cast to unsigned keeps its value.
    if (width > static_cast<uint64_t>(maxSide) || height > static_cast<uint64_t>(maxSide)) {
        log("%s: refused a picture of %llu x %llu pixels: larger than %lld on a side", reader,
            static_cast<unsigned long long>(width), static_cast<unsigned long long>(height),
            static_cast<long long>(maxSide));
        return false;
    }
    // Both sides are at most INT_MAX here, so the product fits.
    if (limits.maxPixels >= 0 && width * height > static_cast<uint64_t>(limits.maxPixels)) {
        // The default cap is 67,108,864 pixels: 16384 x 4096 is still within it, 16384 x 4097 ends
        // here.
        log("%s: refused a picture of %llu x %llu pixels: more than %lld pixels", reader,
            static_cast<unsigned long long>(width), static_cast<unsigned long long>(height),
            static_cast<long long>(limits.maxPixels));
        return false;
    }
    // Outside a scope nothing is reserved and the check does not wait for other decodes.
    if (ImageDecodeReservation* reservation = ImageDecodeBudgetScope::current()) {
        const uint64_t pixels = width * height;
        // Saturates, because a wrapped product would reserve too little when maxPixels is negative
        // or very large. 8192 x 8192 pixels need 512 MiB, exactly the default budget.
        const uint64_t bytes = pixels > UINT64_MAX / kImageDecodeBytesPerPixel ? UINT64_MAX
                                                                               : pixels * kImageDecodeBytesPerPixel;
        // False means the budget is closed; a picture that merely does not fit waits inside
        // reserve().
        if (!ImageDecodeBudget::getInstance()->reserve(reservation, bytes)) {
            log("%s: a picture of %llu x %llu pixels is not decoded: the decoders are closing", reader,
                static_cast<unsigned long long>(width), static_cast<unsigned long long>(height));
            return false;
        }
    }
    return true;
}

} // namespace pellum2d
