// Native events to the game's scripts (touches, the frame tick, resize, orientation, pause
// and resume) and named custom events to native listeners (the audio engine listens to pause
// and resume). The view, the frame loop and the application delegate call it; main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace pellum2d {

struct TouchInfo {
    float x = 0;     // view points
    float y = 0;
    int index = 0;   // the touch's slot, 0 to 9
};

struct TouchEvent {
    enum class Type : uint8_t { BEGAN = 0, MOVED = 1, ENDED = 2, CANCELLED = 3 };
    std::vector<TouchInfo> touches;
    Type type = Type::BEGAN;
};

class CustomEvent {
public:
    virtual ~CustomEvent() = default;
    std::string name;
};

class EventDispatcher {
public:
    static void init();
    static void destroy();

    static void dispatchTouchEvent(const TouchEvent& event);
    static void dispatchTickEvent(float dt);
    static void dispatchResizeEvent(int width, int height);
    static void dispatchOrientationChangeEvent(int rotation);
    static void dispatchOnPauseEvent();
    static void dispatchOnResumeEvent();

    static uint32_t addCustomEventListener(const std::string& eventName,
                                           const std::function<void(const CustomEvent&)>& listener);
    static void removeCustomEventListener(const std::string& eventName, uint32_t listenerId);
    static void dispatchCustomEvent(const CustomEvent& event);

    struct Node {
        std::function<void(const CustomEvent&)> callback;
        uint32_t id = 0;
        Node* next = nullptr;
        bool removed = false;  // removed while events were being delivered; unlinked afterwards
    };

private:
    static void unlinkRemovedListeners();

    static std::unordered_map<std::string, Node*> _listeners;
    static int _dispatchDepth;
};

} // namespace pellum2d
