// The OpenAL back end of the audio engine: the device and context, 24 sources, one cache per
// file and one player per sounding id; a 0.05 s poll finds the sounds that ended.
#pragma once

#include <AL/al.h>

#include <chrono>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "audio/linux/AudioSession.h"
#include "base/PMRef.h"

namespace pellum2d {

class AudioCache;
class AudioPlayer;
class Scheduler;

class AudioEngineImpl : public Ref {
public:
    static constexpr int MAX_AUDIOINSTANCES = 24;

    AudioEngineImpl();
    ~AudioEngineImpl() override;

    bool init();
    int play2d(const std::string& filePath, bool loop, float volume);
    void setVolume(int audioID, float volume);
    void setLoop(int audioID, bool loop);
    bool pause(int audioID);
    bool resume(int audioID);
    void stop(int audioID);
    void stopAll();
    float getDuration(int audioID);
    float getDurationFromFile(const std::string& filePath);
    float getCurrentTime(int audioID);
    bool setCurrentTime(int audioID, float seconds);
    void setFinishCallback(int audioID, const std::function<void(int, const std::string&)>& callback);
    void uncache(const std::string& filePath);
    void uncacheAll();
    AudioCache* preload(const std::string& filePath, const std::function<void(bool)>& callback);
    void update(float dt);

    // The OpenAL buffer notification: wakes the refill threads of the source's players.
    void onBuffersProcessed(ALuint source);

    // Where the host's audio-session and activity notifications enter (none arrive on Linux).
    static void handleSessionNotification(AudioEngineSessionHandler::Notification notification,
                                          bool applicationActive);

private:
    void _play2d(AudioCache* cache, int audioID);
    AudioPlayer* findPlayer(int audioID) const;

    ALuint _sources[MAX_AUDIOINSTANCES] = {};
    std::list<ALuint> _freeSources;
    std::unordered_map<std::string, AudioCache> _caches;
    std::unordered_map<int, AudioPlayer*> _players;
    std::mutex _playersMutex;
    bool _updateUnscheduled = true;
    int _nextAudioId = 0;
    std::weak_ptr<Scheduler> _scheduler;
    std::chrono::steady_clock::time_point _lastPoll;
};

} // namespace pellum2d
