// Device queries for the Device script class (screen density, rotation, motion, model,
// battery, network, safe area), the motion dispatcher, and network reachability.
#pragma once

#include <string>
#include <sys/socket.h>

#include "base/PMRef.h"
#include "math/Vec4.h"

namespace pellum2d {

struct MotionValue {
    float accelerationX = 0, accelerationY = 0, accelerationZ = 0;
    float accelerationIncludingGravityX = 0, accelerationIncludingGravityY = 0, accelerationIncludingGravityZ = 0;
    float rotationRateAlpha = 0, rotationRateBeta = 0, rotationRateGamma = 0;
};

class PMMotionDispatcher {
public:
    static PMMotionDispatcher* sharedMotionDispatcher();
    void setMotionEnabled(bool enabled);
    void setMotionInterval(float seconds);
    const MotionValue* getMotionValue();
    bool isEnabled() const { return _enabled; }
    float getInterval() const { return _interval; }

private:
    MotionValue _motionValue;
    float _interval = 1.0f / 60;
    bool _enabled = false;
};

class Device {
public:
    static int getDPI();
    static int getDevicePixelRatio();
    static void setAccelerometerEnabled(bool enabled);
    static void setAccelerometerInterval(float seconds);
    static const MotionValue& getDeviceMotionValue();
    static int getDeviceRotation();
    static std::string getDeviceModel();
    static void setKeepScreenOn(bool on);
    static void vibrate(float duration);
    static float getBatteryLevel();
    static int getNetworkType();
    static Vec4 getSafeAreaEdge();
};

// Network reachability from the host's interfaces: 0 none, 1 local network or Wi-Fi,
// 2 wide-area cellular (never on this host).
class Reachability : public Ref {
public:
    static Reachability* createWithAddress(const sockaddr* address);
    static Reachability* createForInternetConnection();
    int getCurrentReachabilityStatus() const;
    void stopNotifier();
    ~Reachability() override;

private:
    Reachability() = default;
    sockaddr_storage _address{};
};

} // namespace pellum2d
