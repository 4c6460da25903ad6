// One sound file decoded for OpenAL: a short file whole in one buffer, a longer one as the
// first three 100 ms chunks that each player's stream starts from. It also queues those who
// wait for the load: play callbacks (run on the loading thread) and load callbacks (run on
// the main thread with the outcome).
#pragma once

#include <AL/al.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace pellum2d {

class AudioEngineImpl;
class AudioPlayer;

class AudioCache {
public:
    enum class State { INITIAL = 0, LOADING = 1, READY = 2, FAILED = 3 };

    // Shared with the queued load task, which may outlive the cache: `destroyed` tells the task
    // not to start; `skipLoad` tells the cache that the task will never run (it saw the flag,
    // or it was dropped unrun).
    struct LoadFlags {
        std::atomic<bool> destroyed{false};
        std::atomic<bool> skipLoad{false};
    };

    static constexpr uint32_t QUEUEBUFFER_NUM = 3;
    // Decoded PCM up to this size is kept whole; a longer file is streamed.
    static constexpr uint64_t MAX_WHOLE_BYTES = 0x100000;

    AudioCache();
    ~AudioCache();
    AudioCache(const AudioCache&) = delete;
    AudioCache& operator=(const AudioCache&) = delete;

    // The load task (a loader thread).
    void readDataTask();

    void addPlayCallback(const std::function<void()>& callback);
    void addLoadCallback(const std::function<void(bool)>& callback);

    State getState() const { return static_cast<State>(_loadState.load()); }
    bool isStreamed() const { return _queBufferFrames != 0; }
    const std::string& getFullPath() const { return _fullPath; }
    float getDuration() const { return _duration; }
    const std::shared_ptr<LoadFlags>& getLoadFlags() const { return _flags; }

private:
    void invokingPlayCallbacks();
    void invokingLoadCallbacks();
    bool isDestroyed() const { return _flags->destroyed.load(); }

    ALenum _format = -1;
    uint32_t _sampleRate = 0;
    float _duration = 0.0f;
    uint32_t _totalFrames = 0;
    uint32_t _framesRead = 0;
    ALuint _bufferId = 0;
    bool _hasBuffer = false;
    char* _pcmData = nullptr;
    char* _queueBuffers[QUEUEBUFFER_NUM] = {nullptr, nullptr, nullptr};
    uint32_t _queueBufferSizes[QUEUEBUFFER_NUM] = {0, 0, 0};
    uint32_t _queBufferFrames = 0;

    std::mutex _playCallbacksMutex;
    std::vector<std::function<void()>> _playCallbacks;
    std::vector<std::function<void(bool)>> _loadCallbacks;
    std::mutex _readDataTaskMutex;
    std::atomic<int32_t> _loadState{0};
    std::shared_ptr<LoadFlags> _flags;
    std::string _fullPath;
    uint32_t _id = 0;
    std::atomic<bool> _loadingFinished{false};

    friend class AudioEngineImpl;
    friend class AudioPlayer;
};

} // namespace pellum2d
