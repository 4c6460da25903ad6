// Id bookkeeping, limits, profiles and the loader threads of the audio engine.
#include "audio/AudioEngine.h"

#include <algorithm>

#include "audio/linux/AudioEngine-inl.h"
#include "base/PMLog.h"
#include "base/PMUtils.h"
#include "platform/PMEventDispatcher.h"
#include "platform/PMFileUtils.h"

namespace pellum2d {

// Turns requests made by file path into integer ids and keeps one record per live id, holding its
// volume, loop flag, state and profile. A play request passes the enabled switch, the back end's
// start-up, the file check and the limits before the back end is asked for an id, which is then
// entered in the id, path and profile tables. Those tables must agree, so ids leave them together,
// whether singly, by path or all at once. The worker pool takes queued tasks, and shutdown ends it
// before the back end goes.
const int AudioEngine::INVALID_AUDIO_ID = -1;
const float AudioEngine::TIME_UNKNOWN = -1.0f;

namespace {
// The OpenAL back end has this many sources.
constexpr int kMaxSources = 24;
constexpr int kLoaderThreads = 4;

// The upper bound is applied first, then the lower: 1.7 becomes 1.0 and -0.2 becomes 0.0. With
// this argument order a NaN comes out as 1.0, since the comparison with it is false.
float clampVolume(float volume) { return std::max(0.0f, std::min(1.0f, volume)); }
} // namespace

int AudioEngine::_maxInstances = kMaxSources;
bool AudioEngine::_isEnabled = true;
AudioEngineImpl* AudioEngine::_audioEngineImpl = nullptr;
AudioEngine::AudioEngineThreadPool* AudioEngine::s_threadPool = nullptr;
// An id is live exactly as long as it has an entry here; paused and still initializing sounds
// count too.
std::unordered_map<int, AudioEngine::AudioInfo> AudioEngine::_audioIDInfoMap;
// A path keeps its entry, perhaps with an empty list, after its last id is removed. The keys are
// also the storage that AudioInfo::filePath points to.
std::unordered_map<std::string, std::list<int>> AudioEngine::_audioPathIDMap;
// AudioInfo holds pointers to these values. They stay valid when the table grows, because
// unordered_map does not move its elements on a rehash.
std::unordered_map<std::string, AudioEngine::ProfileHelper> AudioEngine::_audioPathProfileHelperMap;
// Stays null until getDefaultProfile is first called; until then, sounds played without a profile
// belong to no helper and meet just the overall limit.
AudioEngine::ProfileHelper* AudioEngine::_defaultProfileHelper = nullptr;
// Ids paused by the application's pause event, kept apart from those paused by a caller so that
// onResume leaves the latter alone.
std::vector<int> AudioEngine::_breakAudioID;
// For both listener ids, 0 means not registered.
uint32_t AudioEngine::_onPauseListenerID = 0;
uint32_t AudioEngine::_onResumeListenerID = 0;

// First in, first out; tasks still queued when the pool stops are dropped unrun.
class AudioEngine::AudioEngineThreadPool {
public:
    explicit AudioEngineThreadPool(int threads)
    {
        for (int i = 0; i < threads; ++i) {
            // Workers start in the constructor body, when the mutex, the condition and the stop
            // flag declared after _workers already exist.
            _workers.emplace_back([this] { threadFunc(); });
        }
    }

    ~AudioEngineThreadPool()
    {
        {
            std::lock_guard<std::mutex> lock(_queueMutex);
            // Set under the mutex: otherwise a worker that has just found nothing to do, but is
            // not yet waiting, would miss the notification and the join below would hang.
            _stop = true;
        }
        _taskCondition.notify_all();
        for (auto& worker : _workers) {
            worker.join();
        }
        // Dropped here, after the workers have gone: a task's captures may tell others that
        // it will never run.
        std::queue<std::function<void()>>().swap(_taskQueue);
    }

    void addTask(const std::function<void()>& task)
    {
        {
            std::lock_guard<std::mutex> lock(_queueMutex);
            _taskQueue.push(task);
        }
        _taskCondition.notify_one();
    }

private:
    void threadFunc()
    {
        while (true) {
            std::function<void()> task;
            {
                std::unique_lock<std::mutex> lock(_queueMutex);
                // The predicate covers spurious wake-ups as well as tasks queued while no worker
                // was waiting.
                _taskCondition.wait(lock, [this] { return _stop || !_taskQueue.empty(); });
                // Tested before the queue is touched, so a stop wins over waiting tasks. A task
                // already running is still finished, and the destructor waits for it.
                if (_stop) {
                    return;
                }
                task = std::move(_taskQueue.front());
                _taskQueue.pop();
            }
            // Runs with the mutex released, so other workers can take tasks and addTask does not
            // block for the length of a load.
            task();
        }
    }

    std::vector<std::thread> _workers;
    std::queue<std::function<void()>> _taskQueue;
    std::mutex _queueMutex;
    std::condition_variable _taskCondition;
    bool _stop = false;
};

// Can be called repeatedly: each part is created if it is absent, so it also rebuilds the engine
// after end(). A failed init leaves the pointer null, and the next call tries again.
bool AudioEngine::lazyInit()
{
    if (_audioEngineImpl == nullptr) {
        auto* impl = new AudioEngineImpl();
        if (!impl->init()) {
            delete impl;
            return false;
        }
        _audioEngineImpl = impl;
        _onPauseListenerID = EventDispatcher::addCustomEventListener("event_on_pause", AudioEngine::onPause);
        _onResumeListenerID = EventDispatcher::addCustomEventListener("event_on_resume", AudioEngine::onResume);
    }
    if (s_threadPool == nullptr) {
        s_threadPool = new AudioEngineThreadPool(kLoaderThreads);
    }
    return true;
}

void AudioEngine::end()
{
    stopAll();
    // The pool goes before the back end. An AudioCache destructor waits until its load has
    // finished or is marked as skipped, and joining the workers and dropping the queue settles the
    // outstanding loads first.
    delete s_threadPool;
    s_threadPool = nullptr;
    delete _audioEngineImpl;
    _audioEngineImpl = nullptr;
    // Pointers handed out by getDefaultProfile are invalid from here on. Named profiles and their
    // last start times survive end().
    delete _defaultProfileHelper;
    _defaultProfileHelper = nullptr;
    if (_onPauseListenerID != 0) {
        EventDispatcher::removeCustomEventListener("event_on_pause", _onPauseListenerID);
        _onPauseListenerID = 0;
    }
    if (_onResumeListenerID != 0) {
        EventDispatcher::removeCustomEventListener("event_on_resume", _onResumeListenerID);
        _onResumeListenerID = 0;
    }
}

AudioProfile* AudioEngine::getDefaultProfile()
{
    if (_defaultProfileHelper == nullptr) {
        _defaultProfileHelper = new ProfileHelper();
    }
    // The caller gets the live object, so changes to its limits apply from the next play2d that
    // uses it.
    return &_defaultProfileHelper->profile;
}

AudioProfile* AudioEngine::getProfile(int audioID)
{
    auto it = _audioIDInfoMap.find(audioID);
    if (it != _audioIDInfoMap.end() && it->second.helper != nullptr) {
        return &it->second.helper->profile;
    }
    return nullptr;
}

AudioProfile* AudioEngine::getProfile(const std::string& profileName)
{
    auto it = _audioPathProfileHelperMap.find(profileName);
    return it != _audioPathProfileHelperMap.end() ? &it->second.profile : nullptr;
}

int AudioEngine::play2d(const std::string& filePath, bool loop, float volume, const AudioProfile* profile)
{
    if (!_isEnabled || !lazyInit() || !FileUtils::getInstance()->isFileExist(filePath)) {
        return INVALID_AUDIO_ID;
    }
    ProfileHelper* helper = _defaultProfileHelper;
    // Passing the default profile's own address selects the default helper instead of making a
    // named copy with separate counts.
    if (profile != nullptr && (_defaultProfileHelper == nullptr || profile != &_defaultProfileHelper->profile)) {
        helper = &_audioPathProfileHelperMap[profile->name];
        // The caller's limits replace those stored under this name, even if the play is refused
        // further down. The ids and last start time are kept, so sounds already playing still
        // count.
        helper->profile = *profile;
    }
    if (static_cast<int>(_audioIDInfoMap.size()) >= _maxInstances) {
        log("Fail to play %s cause by limited max instance of AudioEngine", filePath.c_str());
        return INVALID_AUDIO_ID;
    }
    if (helper != nullptr) {
        if (helper->profile.maxInstances != 0 && helper->ids.size() >= helper->profile.maxInstances) {
            log("Fail to play %s cause by limited max instance of AudioProfile", filePath.c_str());
            return INVALID_AUDIO_ID;
        }
        // A last start time of 0 means nothing was played with this profile yet, so the first play
        // passes. With a minDelay of 0.5 and a last start at 10.0, a play at 10.3 is refused and
        // one at 10.6 is accepted.
        if (helper->profile.minDelay > 0.0001 && helper->lastStartTime > 0.0001 &&
            utils::gettime() - helper->lastStartTime <= helper->profile.minDelay) {
            log("Fail to play %s cause by limited minimum delay", filePath.c_str());
            return INVALID_AUDIO_ID;
        }
    }
    volume = clampVolume(volume);
    int audioID = _audioEngineImpl->play2d(filePath, loop, volume);
    if (audioID == INVALID_AUDIO_ID) {
        return INVALID_AUDIO_ID;
    }
    // emplace keeps an existing list, so several sounds of one file share an entry.
    auto pathIt = _audioPathIDMap.emplace(filePath, std::list<int>()).first;
    pathIt->second.push_back(audioID);
    AudioInfo& info = _audioIDInfoMap[audioID];
    // Clears whatever a record already stored under this id might hold; the state starts as
    // INITIALIZING.
    info = AudioInfo();
    // Points at the map's key, not at the caller's string, which may be gone after the call. The
    // path entry must therefore outlive the record.
    info.filePath = &pathIt->first;
    info.volume = volume;
    info.loop = loop;
    if (helper != nullptr) {
        // Set after the back end has accepted the sound, so refused plays do not extend the
        // minimum delay.
        helper->lastStartTime = utils::gettime();
        helper->ids.push_back(audioID);
    }
    info.helper = helper;
    return audioID;
}

void AudioEngine::setLoop(int audioID, bool loop)
{
    auto it = _audioIDInfoMap.find(audioID);
    if (it != _audioIDInfoMap.end() && it->second.loop != loop) {
        _audioEngineImpl->setLoop(audioID, loop);
        it->second.loop = loop;
    }
}

bool AudioEngine::isLoop(int audioID)
{
    auto it = _audioIDInfoMap.find(audioID);
    if (it != _audioIDInfoMap.end()) {
        return it->second.loop;
    }
    log("AudioEngine::isLoop-->The audio instance %d is non-existent", audioID);
    return false;
}

void AudioEngine::setVolume(int audioID, float volume)
{
    auto it = _audioIDInfoMap.find(audioID);
    if (it == _audioIDInfoMap.end()) {
        return;
    }
    // Clamped before the comparison: asking for 1.5 on a sound already at 1.0 does not reach the
    // back end.
    volume = clampVolume(volume);
    if (it->second.volume != volume) {
        _audioEngineImpl->setVolume(audioID, volume);
        it->second.volume = volume;
    }
}

float AudioEngine::getVolume(int audioID)
{
    auto it = _audioIDInfoMap.find(audioID);
    if (it != _audioIDInfoMap.end()) {
        return it->second.volume;
    }
    log("AudioEngine::getVolume-->The audio instance %d is non-existent", audioID);
    return 0.0f;
}

// Acts on a PLAYING id; one that is still INITIALIZING is left as it is.
void AudioEngine::pause(int audioID)
{
    auto it = _audioIDInfoMap.find(audioID);
    if (it != _audioIDInfoMap.end() && it->second.state == AudioState::PLAYING) {
        _audioEngineImpl->pause(audioID);
        it->second.state = AudioState::PAUSED;
    }
}

void AudioEngine::pauseAll()
{
    for (auto& entry : _audioIDInfoMap) {
        if (entry.second.state == AudioState::PLAYING) {
            _audioEngineImpl->pause(entry.first);
            entry.second.state = AudioState::PAUSED;
        }
    }
}

void AudioEngine::resume(int audioID)
{
    auto it = _audioIDInfoMap.find(audioID);
    if (it != _audioIDInfoMap.end() && it->second.state == AudioState::PAUSED) {
        _audioEngineImpl->resume(audioID);
        it->second.state = AudioState::PLAYING;
    }
}

// Resumes every paused id, including those paused by the application's pause event.
void AudioEngine::resumeAll()
{
    for (auto& entry : _audioIDInfoMap) {
        if (entry.second.state == AudioState::PAUSED) {
            _audioEngineImpl->resume(entry.first);
            entry.second.state = AudioState::PLAYING;
        }
    }
}

void AudioEngine::stop(int audioID)
{
    if (_audioIDInfoMap.count(audioID) != 0) {
        _audioEngineImpl->stop(audioID);
        remove(audioID);
    }
}

void AudioEngine::remove(int audioID)
{
    // Done even for an id without a record, so that onResume does not act on a stale id.
    _breakAudioID.erase(std::remove(_breakAudioID.begin(), _breakAudioID.end(), audioID), _breakAudioID.end());
    auto it = _audioIDInfoMap.find(audioID);
    if (it == _audioIDInfoMap.end()) {
        return;
    }
    if (it->second.helper != nullptr) {
        // Frees a place under the profile's maxInstances.
        it->second.helper->ids.remove(audioID);
    }
    auto pathIt = _audioPathIDMap.find(*it->second.filePath);
    if (pathIt != _audioPathIDMap.end()) {
        pathIt->second.remove(audioID);
    }
    _audioIDInfoMap.erase(it);
}

void AudioEngine::stopAll()
{
    if (_audioEngineImpl == nullptr) {
        return;
    }
    _breakAudioID.clear();
    _audioEngineImpl->stopAll();
    // The helpers outlive the two maps cleared below; ids left in them would keep counting against
    // maxInstances.
    for (auto& entry : _audioIDInfoMap) {
        if (entry.second.helper != nullptr) {
            entry.second.helper->ids.remove(entry.first);
        }
    }
    _audioPathIDMap.clear();
    _audioIDInfoMap.clear();
}

void AudioEngine::uncache(const std::string& filePath)
{
    auto pathIt = _audioPathIDMap.find(filePath);
    if (pathIt != _audioPathIDMap.end()) {
        // Works on a copy, so the loop stays valid if the list in the map changes while the back
        // end stops a sound.
        std::list<int> ids = pathIt->second;
        for (int audioID : ids) {
            _audioEngineImpl->stop(audioID);
            auto it = _audioIDInfoMap.find(audioID);
            if (it != _audioIDInfoMap.end()) {
                if (it->second.helper != nullptr) {
                    it->second.helper->ids.remove(audioID);
                }
                // Records go before the path entry is erased below, because their filePath points
                // at its key.
                _audioIDInfoMap.erase(it);
            }
            _breakAudioID.erase(std::remove(_breakAudioID.begin(), _breakAudioID.end(), audioID),
                                _breakAudioID.end());
        }
        _audioPathIDMap.erase(filePath);
    }
    // Reached without any live id as well, so a file that was only preloaded is also dropped.
    if (_audioEngineImpl != nullptr) {
        _audioEngineImpl->uncache(filePath);
    }
}

void AudioEngine::uncacheAll()
{
    if (_audioEngineImpl == nullptr) {
        return;
    }
    stopAll();
    _audioEngineImpl->uncacheAll();
}

float AudioEngine::getDuration(int audioID)
{
    auto it = _audioIDInfoMap.find(audioID);
    if (it == _audioIDInfoMap.end() || it->second.state == AudioState::INITIALIZING) {
        return TIME_UNKNOWN;
    }
    // The back end is asked until it gives a known length, which is then kept in the record.
    if (it->second.duration == TIME_UNKNOWN) {
        it->second.duration = _audioEngineImpl->getDuration(audioID);
    }
    return it->second.duration;
}

float AudioEngine::getDurationFromFile(const std::string& filePath)
{
    lazyInit();
    if (_audioEngineImpl == nullptr) {
        return TIME_UNKNOWN;
    }
    return _audioEngineImpl->getDurationFromFile(filePath);
}

bool AudioEngine::setCurrentTime(int audioID, float seconds)
{
    auto it = _audioIDInfoMap.find(audioID);
    if (it == _audioIDInfoMap.end() || it->second.state == AudioState::INITIALIZING) {
        return false;
    }
    return _audioEngineImpl->setCurrentTime(audioID, seconds);
}

float AudioEngine::getCurrentTime(int audioID)
{
    auto it = _audioIDInfoMap.find(audioID);
    if (it == _audioIDInfoMap.end() || it->second.state == AudioState::INITIALIZING) {
        return 0.0f;
    }
    return _audioEngineImpl->getCurrentTime(audioID);
}

AudioEngine::AudioState AudioEngine::getState(int audioID)
{
    auto it = _audioIDInfoMap.find(audioID);
    return it != _audioIDInfoMap.end() ? it->second.state : AudioState::ERROR;
}

void AudioEngine::setFinishCallback(int audioID, const std::function<void(int, const std::string&)>& callback)
{
    if (_audioIDInfoMap.count(audioID) != 0) {
        _audioEngineImpl->setFinishCallback(audioID, callback);
    }
}

int AudioEngine::getMaxAudioInstance() { return _maxInstances; }

// Accepts 1 to 24; 0 and 25 are refused and leave the limit unchanged. Lowering it stops nothing:
// new plays are refused until enough ids have ended.
bool AudioEngine::setMaxAudioInstance(int maxInstances)
{
    if (maxInstances > 0 && maxInstances <= kMaxSources) {
        _maxInstances = maxInstances;
        return true;
    }
    return false;
}

int AudioEngine::getPlayingAudioCount() { return static_cast<int>(_audioIDInfoMap.size()); }

// Disabling stops every sound and forgets its id; enabling again does not bring them back.
void AudioEngine::setEnabled(bool enabled)
{
    if (_isEnabled == enabled) {
        return;
    }
    _isEnabled = enabled;
    if (!enabled) {
        stopAll();
    }
}

bool AudioEngine::isEnabled() { return _isEnabled; }

void AudioEngine::preload(const std::string& filePath, const std::function<void(bool)>& callback)
{
    if (!_isEnabled) {
        if (callback) {
            callback(false);
        }
        return;
    }
    lazyInit();
    if (_audioEngineImpl == nullptr) {
        return;
    }
    // A missing file is reported through the callback at once, before preload returns.
    if (!FileUtils::getInstance()->isFileExist(filePath)) {
        if (callback) {
            callback(false);
        }
        return;
    }
    _audioEngineImpl->preload(filePath, callback);
}

void AudioEngine::addTask(const std::function<void()>& task)
{
    lazyInit();
    if (_audioEngineImpl != nullptr && s_threadPool != nullptr) {
        s_threadPool->addTask(task);
    }
}

void AudioEngine::onPause(const CustomEvent&)
{
    for (auto& entry : _audioIDInfoMap) {
        if (entry.second.state == AudioState::PLAYING) {
            _audioEngineImpl->pause(entry.first);
            entry.second.state = AudioState::PAUSED;
            // Only ids paused right here are noted, so a sound the caller had paused earlier stays
            // paused after the application returns.
            _breakAudioID.push_back(entry.first);
        }
    }
}

void AudioEngine::onResume(const CustomEvent&)
{
    for (int audioID : _breakAudioID) {
        auto it = _audioIDInfoMap.find(audioID);
        // An id may have been resumed by the caller since the pause event; the state check skips
        // it.
        if (it != _audioIDInfoMap.end() && it->second.state == AudioState::PAUSED) {
            _audioEngineImpl->resume(audioID);
            it->second.state = AudioState::PLAYING;
        }
    }
    _breakAudioID.clear();
}

} // namespace pellum2d
