// Device queries, motion and reachability on the Linux host.
#include "platform/PMDevice.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/utsname.h>

#include <cstring>

#include "base/PMLog.h"
#include "platform/PMApplication.h"
#include "platform/linux/PMHost.h"

namespace pellum2d {

namespace {
// Scales host acceleration samples from multiples of g to metres per second squared, so a sample
// of 1 becomes 9.80665.
constexpr float kGravity = 9.80665f;
// 180 divided by pi: the host's rotation rates come in radians and leave in degrees.
constexpr float kRadiansToDegrees = 57.29578f;
// Made on first use by sharedMotionDispatcher and kept from then on, so pointers and references
// into it stay good.
PMMotionDispatcher* s_motionDispatcher = nullptr;
// The one instance behind getNetworkType, which holds its own reference to it.
Reachability* __reachability = nullptr;

// Reachability flags, as the platform reports them.
constexpr unsigned kReachable = 0x2;
constexpr unsigned kConnectionRequired = 0x4;
constexpr unsigned kConnectionOnTraffic = 0x8;
constexpr unsigned kInterventionRequired = 0x10;
constexpr unsigned kConnectionOnDemand = 0x20;
constexpr unsigned kIsWWAN = 0x40000;
} // namespace

// Creation takes no lock, so the first call must not come from two threads at once.
PMMotionDispatcher* PMMotionDispatcher::sharedMotionDispatcher()
{
    if (!s_motionDispatcher) s_motionDispatcher = new PMMotionDispatcher();
    return s_motionDispatcher;
}

void PMMotionDispatcher::setMotionEnabled(bool enabled)
{
    // The host feeds samples whenever it has them; enabling only decides whether we read them.
    _enabled = enabled;
}

// Seconds, kept for getInterval. getMotionValue does not consult it and reads the host's current
// sample on each call.
void PMMotionDispatcher::setMotionInterval(float seconds)
{
    _interval = seconds;
}

// Refills the dispatcher's single MotionValue and returns a pointer to it, never null. The next
// call overwrites the same struct, so a caller that wants to keep a reading must copy it.
const MotionValue* PMMotionDispatcher::getMotionValue()
{
    const HostMotionSample& sample = Host::get().motion;
    // Device motion delivers gravity and the user's own acceleration apart, so both the pure and
    // the combined values can be given. At rest with gravity -1 on z, accelerationZ is 0 and
    // accelerationIncludingGravityZ is -9.80665.
    if (sample.deviceMotionAvailable) {
        _motionValue.accelerationX = sample.userAcceleration[0] * kGravity;
        _motionValue.accelerationY = sample.userAcceleration[1] * kGravity;
        _motionValue.accelerationZ = sample.userAcceleration[2] * kGravity;
        _motionValue.accelerationIncludingGravityX = (sample.userAcceleration[0] + sample.gravity[0]) * kGravity;
        _motionValue.accelerationIncludingGravityY = (sample.userAcceleration[1] + sample.gravity[1]) * kGravity;
        _motionValue.accelerationIncludingGravityZ = (sample.userAcceleration[2] + sample.gravity[2]) * kGravity;
        _motionValue.rotationRateAlpha = sample.rotationRate[0] * kRadiansToDegrees;
        _motionValue.rotationRateBeta = sample.rotationRate[1] * kRadiansToDegrees;
        _motionValue.rotationRateGamma = sample.rotationRate[2] * kRadiansToDegrees;
    } else {
        // A bare accelerometer reading already contains gravity and cannot be split, so only these
        // three fields are written; the others keep their last values.
        _motionValue.accelerationIncludingGravityX = sample.accelerometer[0] * kGravity;
        _motionValue.accelerationIncludingGravityY = sample.accelerometer[1] * kGravity;
        _motionValue.accelerationIncludingGravityZ = sample.accelerometer[2] * kGravity;
    }
    return &_motionValue;
}

int Device::getDPI()
{
    // -1 marks "not computed yet". The result is cached for the life of the process, so a later
    // change of the host's scale does not show here.
    static int dpi = -1;
    if (dpi == -1) {
        const Host& host = Host::get();
        float perPoint = host.isTablet ? 132.0f : 163.0f;
        // A scale of 2 gives 326 on a phone (2 * 163) and 264 on a tablet (2 * 132); fractions are
        // cut off.
        dpi = static_cast<int>(host.screenScale * perPoint);
    }
    return dpi;
}

// Before the application exists the host's own scale stands in. The cast truncates, so 2.6 is
// reported as 2.
int Device::getDevicePixelRatio()
{
    if (!Application::_instance) return static_cast<int>(Host::get().screenScale);
    return static_cast<int>(Application::_instance->getScreenScale());
}

void Device::setAccelerometerEnabled(bool enabled)
{
    PMMotionDispatcher::sharedMotionDispatcher()->setMotionEnabled(enabled);
}

void Device::setAccelerometerInterval(float seconds)
{
    PMMotionDispatcher::sharedMotionDispatcher()->setMotionInterval(seconds);
}

const MotionValue& Device::getDeviceMotionValue()
{
    return *PMMotionDispatcher::sharedMotionDispatcher()->getMotionValue();
}

// Counts quarter turns from upright portrait, 0 to 3; portrait and every orientation without a
// case give 0.
int Device::getDeviceRotation()
{
    switch (Host::get().interfaceOrientation) {
    case HostOrientation::PortraitUpsideDown: return 2;
    case HostOrientation::LandscapeLeft: return 1;    // interface "landscape right" (3)
    case HostOrientation::LandscapeRight: return 3;   // interface "landscape left" (4)
    default: return 0;
    }
}

std::string Device::getDeviceModel()
{
    struct utsname name {};
    // The machine field is the hardware name, such as x86_64; a failed query gives an empty
    // string.
    if (uname(&name) != 0) return "";
    return name.machine;
}

void Device::setKeepScreenOn(bool on)
{
    Host::get().idleTimerDisabled = on;
}

void Device::vibrate(float /*duration*/)
{
    log("Device: vibrate");
}

float Device::getBatteryLevel()
{
    return Host::get().batteryLevel;
}

int Device::getNetworkType()
{
    if (!__reachability) {
        __reachability = Reachability::createForInternetConnection();
        // The factory hands back an autoreleased object; without this reference the pointer would
        // dangle once the pool lets go of it.
        if (__reachability) __reachability->retain();
    }
    if (!__reachability) return 0;
    switch (__reachability->getCurrentReachabilityStatus()) {
    case 1: return 1;
    case 2: return 2;
    default: return 0;
    }
}

Vec4 Device::getSafeAreaEdge()
{
    const Host& host = Host::get();
    // The order is top, left, bottom, right, and callers have to unpack it the same way.
    return Vec4(host.safeAreaTop, host.safeAreaLeft, host.safeAreaBottom, host.safeAreaRight);
}

Reachability* Reachability::createWithAddress(const sockaddr* address)
{
    if (!address) return nullptr;
    auto* reachability = new Reachability();
    // Any family other than IPv6 is copied as an IPv4 address, so the caller must supply at least
    // that many bytes. The sockaddr_storage target has room for either.
    size_t length = address->sa_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
    memcpy(&reachability->_address, address, length);
    // The caller gets no reference of its own and must retain the object to keep it.
    reachability->autorelease();
    return reachability;
}

Reachability* Reachability::createForInternetConnection()
{
    sockaddr_in zero {};
    zero.sin_family = AF_INET;
    return createWithAddress(reinterpret_cast<const sockaddr*>(&zero));
}

// Looks at the interfaces afresh on each call and does not consult the stored address. A failed
// interface query counts as unreachable.
int Reachability::getCurrentReachabilityStatus() const
{
    // Reachable when an interface other than loopback is up with an address.
    unsigned flags = 0;
    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0) return 0;
    for (ifaddrs* i = interfaces; i; i = i->ifa_next) {
        // getifaddrs may list an interface without an address, so the pointer is tested before its
        // family is read.
        if (!i->ifa_addr || (i->ifa_flags & IFF_LOOPBACK) || !(i->ifa_flags & IFF_UP) || !(i->ifa_flags & IFF_RUNNING))
            continue;
        if (i->ifa_addr->sa_family == AF_INET || i->ifa_addr->sa_family == AF_INET6) flags |= kReachable;
    }
    freeifaddrs(interfaces);

    // The loop sets no flag but kReachable, so one running Ethernet interface gives flags 0x2,
    // passes the cellular test and returns 1 because no connection is required.
    if (!(flags & kReachable)) return 0;
    if (flags & kIsWWAN) return 2;
    if (!(flags & kConnectionRequired)) return 1;
    if (!(flags & kInterventionRequired) && (flags & (kConnectionOnTraffic | kConnectionOnDemand))) return 1;
    return 0;
}

void Reachability::stopNotifier() {}

Reachability::~Reachability()
{
    stopNotifier();
}

} // namespace pellum2d
