// A video played on a decoder thread of its own, the platform player behind the video player:
// the thread opens the source, then while playing decodes each frame ahead and makes it the
// current frame when the playback clock reaches its time. The clock runs only while playing and
// from the moment the source is open; seeking moves it.
//
// What the thread reports (the source is open, could not be opened, played to its end) reaches
// the callbacks on the decoder thread; the owner brings it to the main thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "widgets/linux/PMVideoStream.h"

namespace pellum2d {

class VideoPlayback {
public:
    struct Callbacks {
        std::function<void()> ready;
        std::function<void(const std::string& why)> failed;
        std::function<void()> ended;
    };

    // Starts the thread on a file path or, with `network`, an http(s) address. An empty location
    // fails at once.
    VideoPlayback(const std::string& location, bool network, const Callbacks& callbacks);
    // Stops the thread and waits for it: no callback comes after.
    ~VideoPlayback();
    VideoPlayback(const VideoPlayback&) = delete;
    VideoPlayback& operator=(const VideoPlayback&) = delete;

    void play();
    void pause();
    // The clock runs (a rate other than 0).
    bool isPlaying() const;
    // The frame shown at `seconds` becomes current, playing or not.
    void seek(double seconds);
    // Seconds of the clock, within the duration once known; 0 before the source is open.
    double currentTime() const;
    // Seconds; NaN while unknown.
    double duration() const;

    // Hands the current frame to `read` (under the playback's lock: read quickly); false, without
    // a call, while there is none.
    bool readFrame(const std::function<void(const VideoFrame&)>& read) const;
    // Counts the frames that became current, for views that redraw on a new one.
    uint64_t frameSerial() const;

private:
    using Clock = std::chrono::steady_clock;
    void run(std::string location, bool network);
    double clockLocked() const;
    void publishLocked(VideoFrame& frame);

    Callbacks _callbacks;
    mutable std::mutex _mutex;
    std::condition_variable _wakeUp;
    std::atomic<bool> _quit{false};
    bool _opened = false;
    bool _playing = false;
    double _clockBase = 0;
    Clock::time_point _clockStart;
    bool _seekRequested = false;
    double _seekTarget = 0;
    double _duration;
    VideoFrame _current;
    bool _hasCurrent = false;
    double _lastFrameEnd = 0;
    uint64_t _serial = 0;
    VideoStream _stream;
    std::thread _thread;
};

} // namespace pellum2d
