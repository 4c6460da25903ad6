// The host platform state and its notification centre.
#include "platform/linux/PMHost.h"

#include <algorithm>

namespace pellum2d {

// Holds one Host object for the process, with its orientation state and a list of observers.
// postNotification runs the matching callbacks directly on the calling thread, in the order they
// were added. reset deletes the object, so a reference taken from get() earlier must not be used
// afterwards.
const char* const kHostDidBecomeActiveNotification = "UIApplicationDidBecomeActiveNotification";
const char* const kHostWillResignActiveNotification = "UIApplicationWillResignActiveNotification";
const char* const kHostStatusBarOrientationDidChangeNotification = "UIApplicationDidChangeStatusBarOrientationNotification";
const char* const kHostKeyboardWillShowNotification = "UIKeyboardWillShowNotification";
const char* const kHostKeyboardWillHideNotification = "UIKeyboardWillHideNotification";

namespace {
Host* s_host = nullptr;
}

Host& Host::get()
{
    if (!s_host) s_host = new Host();
    return *s_host;
}

void Host::reset()
{
    delete s_host;
    s_host = new Host();
}

void Host::setDeviceOrientation(HostOrientation orientation)
{
    deviceOrientation = orientation;
    int n = static_cast<int>(orientation);
    // Only 1 to 4 reach the interface: after 3, a value of 5 changes deviceOrientation and leaves
    // interfaceOrientation at 3.
    if (n >= 1 && n <= 4) interfaceOrientation = orientation;
}

void Host::addObserver(const void* owner, const std::string& name, const std::function<void()>& callback)
{
    if (!callback) return;
    // The serial tells apart two registrations with the same owner and name; both are called.
    _observers.push_back({owner, name, callback, ++_serial});
}

void Host::removeObserver(const void* owner)
{
    _observers.erase(std::remove_if(_observers.begin(), _observers.end(),
                                    [owner](const Observer& o) { return o.owner == owner; }),
                     _observers.end());
}

void Host::postNotification(const std::string& name)
{
    // Observers may add or remove observers while they run: walk a snapshot and skip the
    // ones removed meanwhile.
    std::vector<Observer> snapshot = _observers;
    for (auto& observer : snapshot) {
        if (observer.name != name) continue;
        // If A's callback removes B, B is skipped; one added meanwhile waits for the next post.
        bool stillThere = std::any_of(_observers.begin(), _observers.end(),
                                      [&](const Observer& o) { return o.serial == observer.serial; });
        if (stillThere) observer.callback();
    }
}

} // namespace pellum2d
