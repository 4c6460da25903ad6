// The decoder thread of a video: opening, pacing by the playback clock, seeking, the end.
#include "widgets/linux/PMVideoPlayback.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pellum2d {

// Runs a decoder thread that supplies the current frame, paced by a clock kept as a base plus the
// time since a start point. The control methods change the clock and the request fields under one
// mutex and wake the thread, whose loop then examines the whole state again. Slow stream calls and
// the callbacks run with the mutex released, so controls and readers need not wait for decoding.
VideoPlayback::VideoPlayback(const std::string& location, bool network, const Callbacks& callbacks)
    : _callbacks(callbacks), _duration(std::numeric_limits<double>::quiet_NaN())
{
    _thread = std::thread(&VideoPlayback::run, this, location, network);
}

VideoPlayback::~VideoPlayback()
{
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // Set under the mutex so the thread cannot miss the wake-up between testing _quit and
        // starting to wait.
        _quit = true;
    }
    _wakeUp.notify_all();
    _thread.join();
}

double VideoPlayback::clockLocked() const
{
    if (!_playing || !_opened) return _clockBase;
    return _clockBase + std::chrono::duration<double>(Clock::now() - _clockStart).count();
}

void VideoPlayback::play()
{
    std::lock_guard<std::mutex> lock(_mutex);
    if (_playing) return;
    _playing = true;
    _clockStart = Clock::now();
    _wakeUp.notify_all();
}

void VideoPlayback::pause()
{
    std::lock_guard<std::mutex> lock(_mutex);
    if (!_playing) return;
    // Must come before _playing is cleared, after which clockLocked() returns the old base: base
    // 10 and 2.5 seconds of running give 12.5.
    _clockBase = clockLocked();
    _playing = false;
    _wakeUp.notify_all();
}

bool VideoPlayback::isPlaying() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _playing;
}

void VideoPlayback::seek(double seconds)
{
    std::lock_guard<std::mutex> lock(_mutex);
    // Negative and NaN positions both become 0, because std::max returns its first argument when
    // the comparison is false.
    _clockBase = std::max(0.0, seconds);
    _clockStart = Clock::now();
    _seekRequested = true;
    _seekTarget = _clockBase;
    _wakeUp.notify_all();
}

double VideoPlayback::currentTime() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    double time = std::max(0.0, clockLocked());
    if (!std::isnan(_duration)) time = std::min(time, _duration);
    return time;
}

double VideoPlayback::duration() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _duration;
}

bool VideoPlayback::readFrame(const std::function<void(const VideoFrame&)>& read) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    if (!_hasCurrent) return false;
    read(_current);
    return true;
}

uint64_t VideoPlayback::frameSerial() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _serial;
}

void VideoPlayback::publishLocked(VideoFrame& frame)
{
    // The swap avoids copying pixels and leaves the caller the previous frame's buffer for the
    // next decode.
    std::swap(_current, frame);
    _hasCurrent = true;
    _lastFrameEnd = _current.time + _current.duration;
    ++_serial;
}

void VideoPlayback::run(std::string location, bool network)
{
    std::string error = "no source";
    // The interrupt test reads the atomic _quit without the mutex, so the destructor can end an
    // open that is waiting for data.
    if (location.empty() || !_stream.open(location, network, [this] { return _quit.load(); }, &error)) {
        if (!_quit && _callbacks.failed) _callbacks.failed(error);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _duration = _stream.duration();
        _opened = true;
        // A play asked for while opening starts the clock now.
        _clockStart = Clock::now();
    }
    if (_callbacks.ready) _callbacks.ready();

    VideoFrame pending;
    bool havePending = false;
    bool atEnd = false;
    std::unique_lock<std::mutex> lock(_mutex);
    while (!_quit) {
        if (_seekRequested) {
            const double target = _seekTarget;
            _seekRequested = false;
            lock.unlock();
            // Only this thread uses _stream, so it needs no lock. A frame held from before the
            // seek is overwritten or dropped here.
            const bool sought = _stream.seek(target);
            havePending = sought && _stream.next(&pending);
            atEnd = !havePending;
            lock.lock();
            // Shown at once, also while paused; a newer seek wins.
            if (havePending && !_seekRequested) {
                publishLocked(pending);
                havePending = false;
            }
            continue;
        }
        if (!_playing) {
            _wakeUp.wait(lock);
            continue;
        }
        if (!havePending && !atEnd) {
            lock.unlock();
            havePending = _stream.next(&pending);
            atEnd = !havePending;
            lock.lock();
            // Back to the top, since a seek or pause may have arrived while the mutex was
            // released.
            continue;
        }
        const double now = clockLocked();
        if (havePending) {
            if (now >= pending.time) {
                publishLocked(pending);
                havePending = false;
            } else {
                // With the clock at 2.00 and the frame at 2.04 this waits 0.04 seconds; an early
                // wake-up only leads to a new comparison.
                _wakeUp.wait_for(lock, std::chrono::duration<double>(pending.time - now));
            }
            continue;
        }
        // Past the last frame: the end comes when that frame's time is over.
        if (now < _lastFrameEnd) {
            _wakeUp.wait_for(lock, std::chrono::duration<double>(_lastFrameEnd - now));
            continue;
        }
        // The clock rests at the end: a last frame ending at 10.04 in a video of 10.00 seconds
        // gives 10.00.
        _clockBase = std::isnan(_duration) ? _lastFrameEnd : std::min(_lastFrameEnd, _duration);
        _playing = false;
        // Released so that the callback can call play() or seek() without deadlock.
        lock.unlock();
        if (_callbacks.ended) _callbacks.ended();
        lock.lock();
    }
}

} // namespace pellum2d
