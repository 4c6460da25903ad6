// The audio engine on OpenAL Soft. Without a sound card (no ALSA device, no sound server) and
// without an OpenAL configuration of the user's, OpenAL Soft is told to use its null output so
// that the game still starts and plays silently.
#include "audio/linux/AudioEngine-inl.h"

#include <AL/alc.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "audio/AudioEngine.h"
#include "audio/linux/AudioCache.h"
#include "audio/linux/AudioPlayer.h"
#include "audio/linux/AudioSession.h"
#include "base/PMScheduler.h"
#include "platform/PMApplication.h"
#include "platform/PMFileUtils.h"

#include "audio/linux/OpenALLibrary.h"

// Keeps a fixed pool of OpenAL sources and lends one to each sound. play2d() takes a free source,
// makes a player, has preload() find or load the file's cache, and leaves the start to a play
// callback, so _play2d() runs on a loading thread once the load is over. update() polls from the
// scheduler, drops players that ended or were marked, and returns their sources to the pool.
// play2d() and update() change the player map under _playersMutex, which the loading thread and
// the buffer notification take as well.
#define AUDIO_LOG_UNIT "AudioEngine-inl"
#include "audio/linux/AudioMacros.h"

namespace pellum2d {

namespace {

ALCdevice* s_ALDevice = nullptr;
ALCcontext* s_ALContext = nullptr;
AudioEngineImpl* s_instance = nullptr;
std::unique_ptr<AudioEngineSessionHandler> s_AudioEngineSessionHandler;

// The notification extension some OpenAL implementations offer; looked up once.
using SourceNotificationProc = void (*)(ALuint source, ALuint notificationID, void* userData);
using alSourceAddNotificationProc = ALenum (*)(ALuint sid, ALuint notificationID, SourceNotificationProc notifyProc,
                                               void* userData);
constexpr ALuint kBuffersProcessedNotification = 0x1016;
bool s_notificationLookedUp = false;
alSourceAddNotificationProc s_alSourceAddNotification = nullptr;

void sourceNotification(ALuint source, ALuint notificationID, void*)
{
    if (notificationID == kBuffersProcessedNotification && s_instance != nullptr) {
        s_instance->onBuffersProcessed(source);
    }
}

bool pathExists(const std::string& path)
{
    struct stat info;
    return !path.empty() && stat(path.c_str(), &info) == 0;
}

// Whether anything could take sound: an ALSA device or a PulseAudio/PipeWire server.
bool hasSoundOutput()
{
    if (pathExists("/dev/snd") || getenv("PULSE_SERVER") != nullptr) {
        return true;
    }
    const char* runtimeDir = getenv("XDG_RUNTIME_DIR");
    if (runtimeDir != nullptr) {
        std::string dir(runtimeDir);
        if (pathExists(dir + "/pulse/native") || pathExists(dir + "/pipewire-0")) {
            return true;
        }
    }
    return false;
}

// With neither variable set and no output found, this opens the null output; a user's
// ALSOFT_DRIVERS or ALSOFT_CONF stays in charge even then.
ALCdevice* openOutputDevice()
{
    // OpenAL Soft picks its back end once, on first use, and a back end that loads but has no
    // device fails to open instead of falling back; so the choice is made before.
    if (getenv("ALSOFT_DRIVERS") == nullptr && getenv("ALSOFT_CONF") == nullptr && !hasSoundOutput()) {
        setenv("ALSOFT_DRIVERS", "null", 0);
    }
    return openal().alcOpenDevice(nullptr);
}

void makeContextCurrent(bool current) { openal().alcMakeContextCurrent(current ? s_ALContext : nullptr); }

} // namespace

AudioEngineImpl::AudioEngineImpl() { s_instance = this; }

AudioEngineImpl::~AudioEngineImpl()
{
    // The scheduled entry captures this, so it has to go before anything it polls.
    if (auto scheduler = _scheduler.lock()) {
        scheduler->unschedule("AudioEngine", this);
    }
    for (auto& entry : _players) {
        // Deleting a player waits for a load in progress and joins its refill thread, so that
        // neither uses a source or cache released below.
        delete entry.second;
    }
    _players.clear();
    if (s_ALContext != nullptr) {
        openal().alDeleteSources(MAX_AUDIOINSTANCES, _sources);
        // The caches hold OpenAL buffers, so they go while the context is still current. The
        // sources go first, because a buffer attached to a source cannot be deleted.
        _caches.clear();
        openal().alcMakeContextCurrent(nullptr);
        openal().alcDestroyContext(s_ALContext);
    }
    if (s_ALDevice != nullptr) {
        openal().alcCloseDevice(s_ALDevice);
    }
    s_ALDevice = nullptr;
    s_ALContext = nullptr;
    s_AudioEngineSessionHandler.reset();
    if (s_instance == this) {
        s_instance = nullptr;
    }
}

// Builds up in order: library, device, context, sources. A failure returns false and leaves what
// exists to the destructor, which releases the context and the device only if they were made.
bool AudioEngineImpl::init()
{
    if (openalLibrary() == nullptr) {
        return false;
    }
    s_AudioEngineSessionHandler = std::make_unique<AudioEngineSessionHandler>();
    s_ALDevice = openOutputDevice();
    if (s_ALDevice == nullptr) {
        return false;
    }
    s_ALContext = openal().alcCreateContext(s_ALDevice, nullptr);
    if (s_ALContext == nullptr) {
        return false;
    }
    openal().alcMakeContextCurrent(s_ALContext);
    // alGetError returns the recorded error and resets it, so this call drops an older one and the
    // check after alGenSources sees its own. The same pair frames the source calls in the methods
    // below.
    openal().alGetError();
    openal().alGenSources(MAX_AUDIOINSTANCES, _sources);
    ALenum error = openal().alGetError();
    if (error != AL_NO_ERROR) {
        ALOGE("%s:generating sources failed! error = %x\n", __PRETTY_FUNCTION__, error);
        return false;
    }
    if (!s_notificationLookedUp) {
        s_notificationLookedUp = true;
        s_alSourceAddNotification =
            reinterpret_cast<alSourceAddNotificationProc>(openal().alGetProcAddress("alSourceAddNotification"));
    }
    for (ALuint source : _sources) {
        _freeSources.push_back(source);
        // Without the extension the refill threads depend on their own 75 ms timeout.
        if (s_alSourceAddNotification != nullptr) {
            s_alSourceAddNotification(source, kBuffersProcessedNotification, sourceNotification, nullptr);
        }
    }
    _scheduler = Application::_scheduler;
    ALOGI("OpenAL was initialized successfully!");
    return true;
}

// Takes no lock itself. _play2d() runs on a loading thread and holds _playersMutex around the
// call; the control methods call it without the lock, which holds as long as they run on the
// thread that changes the map.
AudioPlayer* AudioEngineImpl::findPlayer(int audioID) const
{
    auto it = _players.find(audioID);
    return it != _players.end() ? it->second : nullptr;
}

// Returns the file's cache at once, loaded or not. The first request creates it and queues the
// load; later ones, even after a failed load, get the same cache and no new task. The pointer
// stays valid while other files are added, since unordered_map does not move its elements, and
// ends when the entry is erased.
AudioCache* AudioEngineImpl::preload(const std::string& filePath, const std::function<void(bool)>& callback)
{
    AudioCache* cache = nullptr;
    auto it = _caches.find(filePath);
    if (it == _caches.end()) {
        cache = &_caches.emplace(std::piecewise_construct, std::forward_as_tuple(filePath), std::forward_as_tuple())
                     .first->second;
        cache->_fullPath = FileUtils::getInstance()->fullPathForFilename(filePath);
        // The task tells the cache when it will never run (dropped unrun with the loader pool),
        // so that the cache's destruction does not wait for it.
        struct Ticket {
            explicit Ticket(std::shared_ptr<AudioCache::LoadFlags> f) : flags(std::move(f)) {}
            ~Ticket()
            {
                if (!ran) {
                    flags->skipLoad = true;
                }
            }
            std::shared_ptr<AudioCache::LoadFlags> flags;
            bool ran = false;
        };
        // Copies of the task share this ticket, so its destructor runs once, when the last copy is
        // gone; by then `ran` tells whether the task was executed.
        auto ticket = std::make_shared<Ticket>(cache->getLoadFlags());
        AudioEngine::addTask([cache, ticket] {
            if (ticket->flags->destroyed) {
                ticket->flags->skipLoad = true;
                ticket->ran = true;
                return;
            }
            ticket->ran = true;
            cache->readDataTask();
        });
    } else {
        cache = &it->second;
    }
    if (callback) {
        cache->addLoadCallback(callback);
    }
    return cache;
}

// Returns an id before the sound is heard. With no device, or with all 24 sources lent out, the
// result is INVALID_AUDIO_ID: a 25th sound at the same time is refused, not queued.
int AudioEngineImpl::play2d(const std::string& filePath, bool loop, float volume)
{
    if (s_ALDevice == nullptr || _freeSources.empty()) {
        return AudioEngine::INVALID_AUDIO_ID;
    }
    ALuint source = _freeSources.front();
    _freeSources.pop_front();
    auto* player = new AudioPlayer();
    player->_source = source;
    player->_loop = loop;
    player->_volume = volume;
    AudioCache* cache = preload(filePath, nullptr);
    player->setCache(cache);
    const int audioID = _nextAudioId;
    {
        std::lock_guard<std::mutex> lock(_playersMutex);
        _players[audioID] = player;
    }
    // The callback looks the id up in _players, so the entry has to be there before it can run. It
    // carries the id and not the player, which may have been deleted by then.
    cache->addPlayCallback([this, cache, audioID] { _play2d(cache, audioID); });
    if (_updateUnscheduled) {
        _updateUnscheduled = false;
        if (auto scheduler = _scheduler.lock()) {
            // The scheduler's dt counts only each frame's own work, so a 0.05 s interval on it
            // would poll far too rarely: the entry runs every frame and polls by the clock.
            _lastPoll = std::chrono::steady_clock::now();
            scheduler->schedule(
                [this](float dt) {
                    auto now = std::chrono::steady_clock::now();
                    // With frames 16 ms apart the differences are 16, 32, 48 and 64 ms, so every
                    // fourth frame polls.
                    if (now - _lastPoll >= std::chrono::milliseconds(50)) {
                        _lastPoll = now;
                        update(dt);
                    }
                },
                this, 0.0f, false, "AudioEngine");
        }
    }
    ++_nextAudioId;
    return audioID;
}

void AudioEngineImpl::_play2d(AudioCache* cache, int audioID)
{
    // Without READY data there is nothing to start. The player is only marked here; update()
    // deletes it and takes the source back.
    if (cache->getLoadFlags()->destroyed || cache->getState() != AudioCache::State::READY) {
        ALOGD("AudioEngineImpl::_play2d, cache was destroyed or not ready!");
        std::lock_guard<std::mutex> lock(_playersMutex);
        if (AudioPlayer* player = findPlayer(audioID)) {
            player->_markedForRemoval = true;
        }
        return;
    }
    // Held through player->play2d(), so that update() cannot take the player out of the map and
    // delete it during the start.
    std::lock_guard<std::mutex> lock(_playersMutex);
    AudioPlayer* player = findPlayer(audioID);
    if (player != nullptr && player->play2d()) {
        if (auto scheduler = _scheduler.lock()) {
            // This runs on a loading thread, so the state change is handed over. The id is looked
            // up again there, because the sound may have ended meanwhile.
            scheduler->performFunctionInPellumThread([audioID] {
                auto it = AudioEngine::_audioIDInfoMap.find(audioID);
                if (it != AudioEngine::_audioIDInfoMap.end()) {
                    it->second.state = AudioEngine::AudioState::PLAYING;
                }
            });
        }
    }
}

void AudioEngineImpl::setVolume(int audioID, float volume)
{
    AudioPlayer* player = findPlayer(audioID);
    if (player == nullptr) {
        return;
    }
    // A sound still starting reads the volume on a loader thread: the start is waited for, so
    // that the value goes either to that start or to the started source.
    std::lock_guard<std::mutex> startLock(player->_playMutex);
    player->_volume = volume;
    if (player->_started) {
        openal().alGetError();
        openal().alSourcef(player->_source, AL_GAIN, volume);
        ALenum error = openal().alGetError();
        if (error != AL_NO_ERROR) {
            ALOGE("%s: audio id = %d, error = %x\n", __PRETTY_FUNCTION__, audioID, error);
        }
    }
}

void AudioEngineImpl::setLoop(int audioID, bool loop)
{
    AudioPlayer* player = findPlayer(audioID);
    if (player == nullptr) {
        return;
    }
    // As for the volume: the flag goes to the start or to the started source, never between.
    std::lock_guard<std::mutex> startLock(player->_playMutex);
    if (!player->_started) {
        player->_loop = loop;
    } else if (player->_streaming) {
        // A streamed source must not get AL_LOOPING; the refill thread reads this flag at the end
        // of the file and starts over.
        player->setLoop(loop);
    } else {
        openal().alGetError();
        openal().alSourcei(player->_source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
        ALenum error = openal().alGetError();
        if (error != AL_NO_ERROR) {
            ALOGE("%s: audio id = %d, error = %x\n", __PRETTY_FUNCTION__, audioID, error);
        }
    }
}

// A paused source is not AL_STOPPED, so update() keeps its player, and the refill thread leaves
// the queue alone until the source plays again.
bool AudioEngineImpl::pause(int audioID)
{
    AudioPlayer* player = findPlayer(audioID);
    if (player == nullptr) {
        return false;
    }
    openal().alGetError();
    openal().alSourcePause(player->_source);
    ALenum error = openal().alGetError();
    if (error != AL_NO_ERROR) {
        ALOGE("%s: audio id = %d, error = %x\n", __PRETTY_FUNCTION__, audioID, error);
        return false;
    }
    return true;
}

bool AudioEngineImpl::resume(int audioID)
{
    AudioPlayer* player = findPlayer(audioID);
    if (player == nullptr) {
        return false;
    }
    openal().alGetError();
    openal().alSourcePlay(player->_source);
    ALenum error = openal().alGetError();
    if (error != AL_NO_ERROR) {
        ALOGE("%s: audio id = %d, error = %x\n", __PRETTY_FUNCTION__, audioID, error);
        return false;
    }
    return true;
}

void AudioEngineImpl::stop(int audioID)
{
    if (AudioPlayer* player = findPlayer(audioID)) {
        player->destroy();
    }
    // Removes the player now instead of at the next poll, so its source is free again on return.
    // destroy() has marked the player, so update() takes the branch without the finish callback.
    update(0.0f);
}

void AudioEngineImpl::stopAll()
{
    for (auto& entry : _players) {
        entry.second->destroy();
    }
    update(0.0f);
}

float AudioEngineImpl::getDuration(int audioID)
{
    AudioPlayer* player = findPlayer(audioID);
    if (player != nullptr && player->_started) {
        return player->_cache->getDuration();
    }
    return AudioEngine::TIME_UNKNOWN;
}

float AudioEngineImpl::getDurationFromFile(const std::string& filePath)
{
    auto it = _caches.find(filePath);
    if (it != _caches.end()) {
        return it->second.getDuration();
    }
    preload(filePath, nullptr);
    return AudioEngine::TIME_UNKNOWN;
}

float AudioEngineImpl::getCurrentTime(int audioID)
{
    AudioPlayer* player = findPlayer(audioID);
    if (player == nullptr || !player->_started) {
        return 0.0f;
    }
    if (player->_streaming) {
        // The source's own offset counts from the start of the chunks in its queue, not of the
        // file, so a streamed sound's position comes from the player.
        return player->getTime();
    }
    float seconds = 0.0f;
    openal().alGetError();
    openal().alGetSourcef(player->_source, AL_SEC_OFFSET, &seconds);
    ALenum error = openal().alGetError();
    if (error != AL_NO_ERROR) {
        ALOGE("%s, audio id:%d,error code:%x\n", __PRETTY_FUNCTION__, audioID, error);
    }
    return seconds;
}

bool AudioEngineImpl::setCurrentTime(int audioID, float seconds)
{
    AudioPlayer* player = findPlayer(audioID);
    if (player == nullptr || !player->_started) {
        return false;
    }
    if (player->_streaming) {
        return player->setTime(seconds);
    }
    AudioCache* cache = player->_cache;
    // A position outside the sound is refused, like the streamed player does.
    if (seconds < 0.0f || seconds >= cache->_duration) {
        ALOGE("%s: audio id = %d\n", __PRETTY_FUNCTION__, audioID);
        return false;
    }
    // When fewer frames were decoded than the file announced, positions past them are refused.
    // With 80000 of 100000 frames read at 44100 Hz, 2.0 s is frame 88200 and fails.
    if (cache->_framesRead != cache->_totalFrames &&
        static_cast<double>(seconds) * cache->_sampleRate > cache->_framesRead) {
        ALOGE("%s: audio id = %d\n", __PRETTY_FUNCTION__, audioID);
        return false;
    }
    openal().alGetError();
    openal().alSourcef(player->_source, AL_SEC_OFFSET, seconds);
    ALenum error = openal().alGetError();
    if (error != AL_NO_ERROR) {
        ALOGE("%s: audio id = %d, error = %x\n", __PRETTY_FUNCTION__, audioID, error);
        return false;
    }
    return true;
}

void AudioEngineImpl::setFinishCallback(int audioID, const std::function<void(int, const std::string&)>& callback)
{
    if (AudioPlayer* player = findPlayer(audioID)) {
        player->_finishCallback = callback;
    }
}

void AudioEngineImpl::uncache(const std::string& filePath) { _caches.erase(filePath); }

void AudioEngineImpl::uncacheAll() { _caches.clear(); }

// Marked players go silently; started ones whose source has stopped also get their finish
// callback. The _started check matters because a reused source can still be AL_STOPPED from its
// last sound, and a new player waiting for its load would otherwise count as ended.
void AudioEngineImpl::update(float)
{
    std::shared_ptr<Scheduler> scheduler = _scheduler.lock();
    for (auto it = _players.begin(); it != _players.end();) {
        const int audioID = it->first;
        AudioPlayer* player = it->second;
        ALint sourceState = 0;
        openal().alGetSourcei(player->_source, AL_SOURCE_STATE, &sourceState);
        if (player->_markedForRemoval) {
            AudioEngine::remove(audioID);
            {
                // The lock covers just the erase. Deleting the player may wait for a load whose
                // play callback wants _playersMutex, and would hang if it were held.
                std::lock_guard<std::mutex> lock(_playersMutex);
                it = _players.erase(it);
            }
            ALuint source = player->_source;
            delete player;
            _freeSources.push_back(source);
        } else if (player->_started && sourceState == AL_STOPPED) {
            std::string filePath;
            auto callback = player->_finishCallback;
            if (callback) {
                auto info = AudioEngine::_audioIDInfoMap.find(audioID);
                if (info != AudioEngine::_audioIDInfoMap.end()) {
                    filePath = *info->second.filePath;
                }
            }
            AudioEngine::remove(audioID);
            {
                std::lock_guard<std::mutex> lock(_playersMutex);
                it = _players.erase(it);
            }
            if (scheduler && callback) {
                // Handed to the scheduler because a callback that plays or stops a sound inside
                // this loop would change _players under the iterator. The lambda has its own
                // copies, as the player is deleted below.
                scheduler->performFunctionInPellumThread([callback, audioID, filePath] { callback(audioID, filePath); });
            }
            ALuint source = player->_source;
            // The destructor stops the source and takes its buffers off, so it runs before the
            // source is offered again; the name is copied first for that.
            delete player;
            _freeSources.push_back(source);
        } else {
            ++it;
        }
    }
    if (_players.empty() && !_updateUnscheduled) {
        _updateUnscheduled = true;
        if (scheduler) {
            scheduler->unschedule("AudioEngine", this);
        }
    }
}

void AudioEngineImpl::handleSessionNotification(AudioEngineSessionHandler::Notification notification,
                                                bool applicationActive)
{
    if (s_AudioEngineSessionHandler) {
        s_AudioEngineSessionHandler->handleInterruption(notification, applicationActive, makeContextCurrent);
    }
}

void AudioEngineImpl::onBuffersProcessed(ALuint source)
{
    // Keeps the players found here alive, since update() erases under this lock before it deletes.
    std::lock_guard<std::mutex> lock(_playersMutex);
    for (auto& entry : _players) {
        AudioPlayer* player = entry.second;
        if (player->_source == source && player->_streaming) {
            player->wakeupRotateThread();
        }
    }
}

} // namespace pellum2d
