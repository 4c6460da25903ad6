// One sounding audio id on one OpenAL source. A short file plays from its cache's buffer; a
// streamed file plays from three buffers of 100 ms that a refill thread of the player's own
// keeps decoding into, looping by seeking back to the start.
#pragma once

#include <AL/al.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace pellum2d {

class AudioCache;
class AudioEngineImpl;

class AudioPlayer {
public:
    AudioPlayer();
    ~AudioPlayer();
    AudioPlayer(const AudioPlayer&) = delete;
    AudioPlayer& operator=(const AudioPlayer&) = delete;

    void setCache(AudioCache* cache) { _cache = cache; }
    // Starts the source; false (and marked for removal) when it cannot.
    bool play2d();
    // Stops the player for good; waits for a load or a start in progress and for the refill thread.
    void destroy();
    bool setLoop(bool loop);
    bool setTime(float seconds);
    float getTime() const { return _currentTime; }
    // Any thread: makes the refill thread look at the source now.
    void wakeupRotateThread();

private:
    void rotateBufferThread(uint32_t offsetFrame);

    static constexpr int QUEUEBUFFER_NUM = 3;

    AudioCache* _cache = nullptr;
    std::atomic<float> _volume{1.0f};
    std::atomic<bool> _loop{false};
    std::function<void(int, const std::string&)> _finishCallback;
    std::atomic<bool> _destroyed{false};
    std::atomic<bool> _markedForRemoval{false};
    std::atomic<bool> _started{false};
    ALuint _source = 0;
    std::atomic<float> _currentTime{0.0f};
    std::atomic<bool> _streaming{false};
    ALuint _streamBuffers[QUEUEBUFFER_NUM] = {0, 0, 0};
    std::thread* _refillThread = nullptr;
    std::condition_variable _wakeCondition;
    std::mutex _wakeMutex;
    std::atomic<bool> _seekRequested{false};
    std::atomic<bool> _refillThreadExited{false};
    std::atomic<bool> _wakeRequested{false};
    std::mutex _playMutex;

    friend class AudioEngineImpl;
};

} // namespace pellum2d
