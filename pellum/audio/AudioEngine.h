// The one audio interface of the engine: plays sound files by path and hands out audio ids,
// keeps each id's volume, loop flag and state, enforces the instance limits and profiles, and
// owns the loader threads. The OpenAL back end does the sounding. Main thread only.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <queue>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace pellum2d {

class AudioEngineImpl;
class CustomEvent;

// Limits shared by every sound played with a profile of the same name.
class AudioProfile {
public:
    std::string name;
    // 0: no limit.
    unsigned int maxInstances = 0;
    // Seconds between two accepted plays; 0: no minimum.
    double minDelay = 0.0;
};

class AudioEngine {
public:
    enum class AudioState { ERROR = -1, INITIALIZING = 0, PLAYING = 1, PAUSED = 2 };

    static const int INVALID_AUDIO_ID;
    static const float TIME_UNKNOWN;

    static bool lazyInit();
    static void end();

    static AudioProfile* getDefaultProfile();
    static AudioProfile* getProfile(int audioID);
    static AudioProfile* getProfile(const std::string& profileName);

    static int play2d(const std::string& filePath, bool loop = false, float volume = 1.0f,
                      const AudioProfile* profile = nullptr);
    static void setLoop(int audioID, bool loop);
    static bool isLoop(int audioID);
    static void setVolume(int audioID, float volume);
    static float getVolume(int audioID);
    static void pause(int audioID);
    static void pauseAll();
    static void resume(int audioID);
    static void resumeAll();
    static void stop(int audioID);
    static void stopAll();
    static bool setCurrentTime(int audioID, float seconds);
    static float getCurrentTime(int audioID);
    static float getDuration(int audioID);
    static float getDurationFromFile(const std::string& filePath);
    static AudioState getState(int audioID);
    static void setFinishCallback(int audioID, const std::function<void(int, const std::string&)>& callback);

    static int getMaxAudioInstance();
    static bool setMaxAudioInstance(int maxInstances);
    static int getPlayingAudioCount();

    static void uncache(const std::string& filePath);
    static void uncacheAll();

    static void preload(const std::string& filePath) { preload(filePath, nullptr); }
    static void preload(const std::string& filePath, const std::function<void(bool)>& callback);

    static void setEnabled(bool enabled);
    static bool isEnabled();

    // Runs task on a loader thread; dropped when there is no back end.
    static void addTask(const std::function<void()>& task);

    // Listeners of the application's pause and resume events.
    static void onPause(const CustomEvent& event);
    static void onResume(const CustomEvent& event);

protected:
    class AudioEngineThreadPool;

    struct ProfileHelper {
        AudioProfile profile;
        std::list<int> ids;
        double lastStartTime = 0.0;
    };

    struct AudioInfo {
        const std::string* filePath = nullptr;
        ProfileHelper* helper = nullptr;
        float volume = 1.0f;
        bool loop = false;
        float duration = -1.0f;
        AudioState state = AudioState::INITIALIZING;
    };

    // Forgets an id that ended, was stopped or failed.
    static void remove(int audioID);

    static int _maxInstances;
    static bool _isEnabled;
    static AudioEngineImpl* _audioEngineImpl;
    static AudioEngineThreadPool* s_threadPool;
    static std::unordered_map<int, AudioInfo> _audioIDInfoMap;
    static std::unordered_map<std::string, std::list<int>> _audioPathIDMap;
    static std::unordered_map<std::string, ProfileHelper> _audioPathProfileHelperMap;
    static ProfileHelper* _defaultProfileHelper;
    static std::vector<int> _breakAudioID;
    static uint32_t _onPauseListenerID;
    static uint32_t _onResumeListenerID;

    friend class AudioEngineImpl;
};

} // namespace pellum2d
