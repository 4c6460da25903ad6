// The main thread's run loop on Linux: the main queue of posted blocks, the display's refresh
// ticks that drive display links, and the host's event sources (window, event script).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace pellum2d {

class DisplayLink;

class RunLoop {
public:
    static RunLoop* getInstance();
    static void destroyInstance();

    // Any thread: the block runs on the main thread at the next turn of the loop.
    void post(const std::function<void()>& block);

    // The display refresh rate the links are paced by (ticks per second).
    void setRefreshRate(int ticksPerSecond);
    int getRefreshRate() const { return _refreshRate; }
    // Headless runs may step refresh ticks back to back instead of waiting for them.
    void setPaced(bool paced) { _paced = paced; }

    // Called on every refresh tick before the display links fire, with the tick number
    // (1 for the first tick). The host feeds scripted events and counts frames here.
    void setTickObserver(const std::function<void(uint64_t)>& observer) { _tickObserver = observer; }
    // Polled once per turn: window events and the like.
    void setEventSource(const std::function<void()>& source) { _eventSource = source; }
    // Further sources polled once per turn after the event source, in the order added: toolkits
    // whose events arrive on connections of their own (the widgets' GTK main context). While
    // any is added the loop looks again every few milliseconds. Main thread only.
    int addPoller(const std::function<void()>& poller);
    void removePoller(int id);

    // Runs turns until stop(); returns the code given to stop().
    int run();
    void stop(int code = 0);
    bool isStopping() const { return _stopping; }
    uint64_t getTickCount() const { return _ticks; }

    // Runs the blocks posted so far (and not those they post). For tests and shut-down.
    void runPostedBlocks();

private:
    friend class DisplayLink;
    RunLoop() = default;
    void add(DisplayLink* link);
    void remove(DisplayLink* link);
    void fireTick();
    void pollSources();

    std::mutex _mutex;
    std::condition_variable _wakeUp;
    std::vector<std::function<void()>> _posted;
    std::vector<DisplayLink*> _links;
    std::function<void(uint64_t)> _tickObserver;
    std::function<void()> _eventSource;
    std::vector<std::pair<int, std::function<void()>>> _pollers;
    int _lastPollerId = 0;
    int _refreshRate = 60;
    bool _paced = true;
    bool _stopping = false;
    int _exitCode = 0;
    uint64_t _ticks = 0;
    std::chrono::steady_clock::time_point _nextTick{};
};

// Calls its callback on refresh ticks of the run loop it was added to, at most at the
// preferred rate (0 = every tick). Invalidated links never fire again.
class DisplayLink {
public:
    explicit DisplayLink(const std::function<void()>& callback);
    ~DisplayLink();

    void setPreferredFramesPerSecond(int fps) { _preferredFps = fps; }
    int getPreferredFramesPerSecond() const { return _preferredFps; }
    void addToRunLoop(RunLoop* loop);
    void invalidate();

private:
    friend class RunLoop;
    void tick(uint64_t tickNumber, int refreshRate);

    std::function<void()> _callback;
    RunLoop* _loop = nullptr;
    int _preferredFps = 0;
    uint64_t _firstTick = 0;
};

} // namespace pellum2d
