// The host platform as the engine sees it on Linux: the screen, the application's life-cycle
// state, orientation, the clipboard, motion samples, and a notification centre. The program
// (gameapp) fills it from its options and its event sources; the engine only reads it and
// observes its notifications.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace pellum2d {

// Names of the life-cycle and orientation notifications the engine observes.
extern const char* const kHostDidBecomeActiveNotification;
extern const char* const kHostWillResignActiveNotification;
extern const char* const kHostStatusBarOrientationDidChangeNotification;
// The on-screen keyboard's notifications, with its frames in Host::keyboardBeginFrame and
// keyboardEndFrame. A Linux host has no on-screen keyboard and never posts them.
extern const char* const kHostKeyboardWillShowNotification;
extern const char* const kHostKeyboardWillHideNotification;

// Device orientation numbers (the platform's): 0 unknown, 1 portrait, 2 portrait upside down,
// 3 landscape left, 4 landscape right, 5 face up, 6 face down.
enum class HostOrientation : int {
    Unknown = 0, Portrait = 1, PortraitUpsideDown = 2, LandscapeLeft = 3, LandscapeRight = 4,
    FaceUp = 5, FaceDown = 6,
};

enum class HostApplicationState { Active, Inactive, Background };

// A rectangle in points of the screen.
struct HostRect {
    float x = 0, y = 0, width = 0, height = 0;
};

struct HostMotionSample {
    bool deviceMotionAvailable = false;
    float userAcceleration[3] = {0, 0, 0};   // in g
    float gravity[3] = {0, 0, 0};            // in g
    float rotationRate[3] = {0, 0, 0};       // radians per second
    float accelerometer[3] = {0, 0, 0};      // in g, when only the accelerometer exists
};

class Host {
public:
    static Host& get();
    // Back to the defaults, observers removed. For tests.
    static void reset();

    // Screen in points, its scale, the safe-area insets in points (top, left, bottom, right).
    float screenWidth = 375;
    float screenHeight = 667;
    float screenScale = 2;
    float safeAreaTop = 0, safeAreaLeft = 0, safeAreaBottom = 0, safeAreaRight = 0;
    bool useWindow = false;            // an X11 window instead of a headless surface
    bool isTablet = false;

    HostApplicationState applicationState = HostApplicationState::Active;
    HostOrientation deviceOrientation = HostOrientation::Portrait;
    // The interface (status-bar) orientation keeps the last of portrait/upside down/landscape.
    HostOrientation interfaceOrientation = HostOrientation::Portrait;
    bool idleTimerDisabled = false;
    bool statusBarHidden = false;
    int badgeNumber = 0;
    float batteryLevel = -1;
    std::string clipboard;
    std::vector<std::string> openedURLs;
    HostMotionSample motion;
    // The on-screen keyboard before and after the change its last notification announced.
    HostRect keyboardBeginFrame, keyboardEndFrame;

    // Changes the device orientation; the interface follows for the four upright ones.
    void setDeviceOrientation(HostOrientation orientation);

    // Notification centre. Observers are called in the order added, on the main thread.
    void addObserver(const void* owner, const std::string& name, const std::function<void()>& callback);
    void removeObserver(const void* owner);
    void postNotification(const std::string& name);

private:
    struct Observer {
        const void* owner;
        std::string name;
        std::function<void()> callback;
        uint64_t serial;
    };
    std::vector<Observer> _observers;
    uint64_t _serial = 0;
};

} // namespace pellum2d
