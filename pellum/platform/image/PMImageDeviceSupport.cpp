// The capability answers the image readers use.
#include "platform/image/PMImageDeviceSupport.h"

#include "renderer/gfx/PMConfiguration.h"

#include <mutex>

namespace pellum2d {

namespace {

std::mutex s_overrideMutex;
bool s_hasOverride = false;
ImageDeviceSupport s_override;

} // namespace

ImageDeviceSupport getImageDeviceSupport()
{
    {
        std::lock_guard<std::mutex> lock(s_overrideMutex);
        if (s_hasOverride) return s_override;
    }
    ImageDeviceSupport support;
    const Configuration* conf = Configuration::getInstance();
    if (!conf) return support;
    support.npot = conf->supportsNPOT();
    support.pvrtc = conf->supportsPVRTC();
    support.etc = conf->supportsETC();
    support.etc2 = conf->supportsETC2();
    support.astc = conf->supportsASTC();
    support.s3tc = conf->supportsS3TC();
    support.bgra8888 = conf->supportsBGRA8888();
    return support;
}

void setImageDeviceSupport(const ImageDeviceSupport* support)
{
    std::lock_guard<std::mutex> lock(s_overrideMutex);
    s_hasOverride = support != nullptr;
    if (support) s_override = *support;
}

} // namespace pellum2d
