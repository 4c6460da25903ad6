// WallClockTimer: a scheduler callback run every update that compares the clock with the due time.
#include "network/PMWallClockTimer.h"

#include "base/PMScheduler.h"

namespace pellum2d {
namespace network {

namespace {

const char kKey[] = "WallClockTimer";

} // namespace

bool WallClockTimer::start(const std::shared_ptr<Scheduler>& scheduler, double seconds, bool repeat,
                           const std::function<void()>& callback)
{
    stop();
    if (!scheduler || !callback) return false;
    _scheduler = scheduler;
    _callback = callback;
    _period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds > 0 ? seconds : 0));
    _due = Clock::now() + _period;
    _repeat = repeat;
    _running = true;
    // Interval 0: looked at on every update.
    scheduler->schedule([this](float) { check(); }, this, 0.0f, PM_REPEAT_FOREVER, 0.0f, false, kKey);
    return true;
}

void WallClockTimer::stop()
{
    if (!_running) return;
    _running = false;
    if (auto scheduler = _scheduler.lock()) scheduler->unschedule(kKey, this);
}

void WallClockTimer::check()
{
    const Clock::time_point now = Clock::now();
    if (!_running || now < _due) return;
    if (_repeat) {
        // A long stall fires once, not once for every period missed.
        _due += _period;
        if (_due <= now) _due = now + _period;
    } else {
        stop();
    }
    // A copy: the callback may stop, restart or destroy this timer.
    const std::function<void()> callback = _callback;
    callback();
}

} // namespace network
} // namespace pellum2d
