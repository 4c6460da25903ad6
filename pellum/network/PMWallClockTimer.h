// A timer on real time for the network classes. The scheduler's own timers count the frames'
// work time, which hardly moves while a game idles; a request's time-out and a connection's
// heartbeat must count seconds of the clock. This timer reads a monotonic clock on every
// scheduler update (once a frame) and fires on the main thread within a frame of its time.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace pellum2d {

class Scheduler;

namespace network {

class WallClockTimer {
public:
    WallClockTimer() = default;
    ~WallClockTimer() { stop(); }
    WallClockTimer(const WallClockTimer&) = delete;
    WallClockTimer& operator=(const WallClockTimer&) = delete;

    // Calls `callback` once `seconds` of real time have passed, then (with `repeat`) every
    // `seconds` until stopped. Replaces a timer already running. Without a scheduler nothing is
    // started (false).
    bool start(const std::shared_ptr<Scheduler>& scheduler, double seconds, bool repeat,
               const std::function<void()>& callback);
    void stop();
    bool isRunning() const { return _running; }

private:
    using Clock = std::chrono::steady_clock;

    void check();

    std::weak_ptr<Scheduler> _scheduler;
    std::function<void()> _callback;
    Clock::duration _period{};
    Clock::time_point _due{};
    bool _repeat = false;
    bool _running = false;
};

} // namespace network
} // namespace pellum2d
