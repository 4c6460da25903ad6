// Starting, streaming and stopping one sound on its OpenAL source.
#include "audio/linux/AudioPlayer.h"

#include <chrono>
#include <vector>

#include "audio/linux/AudioCache.h"
#include "audio/linux/AudioDecoder.h"

#include "audio/linux/OpenALLibrary.h"

// Starts a loaded sound on the source the engine lent, either as one whole buffer or as a queue of
// three that a refill thread keeps filled from the file. play2d() needs a cache that is READY,
// setLoop() and setTime() leave values for the refill thread to pick up, and destroy() ends it all
// and does nothing when called again. _playMutex covers a whole start; _wakeMutex covers the
// moment the source starts and the refill thread's decision to wait or end.
#define AUDIO_LOG_UNIT "AudioPlayer"
#include "audio/linux/AudioMacros.h"

namespace pellum2d {

AudioPlayer::AudioPlayer() = default;

AudioPlayer::~AudioPlayer()
{
    destroy();
    if (_streaming) {
        openal().alDeleteBuffers(QUEUEBUFFER_NUM, _streamBuffers);
    }
}

bool AudioPlayer::play2d()
{
    std::lock_guard<std::mutex> playLock(_playMutex);
    if (_cache == nullptr || _cache->getState() != AudioCache::State::READY) {
        ALOGE("alBuffer isn't ready for play!");
        _markedForRemoval = true;
        return false;
    }
    openal().alGetError();
    openal().alSourcei(_source, AL_BUFFER, 0);
    openal().alSourcef(_source, AL_PITCH, 1.0f);
    openal().alSourcef(_source, AL_GAIN, _volume);
    // A looping source does not report its buffers as processed, so a streamed sound keeps this
    // off and the refill thread does the looping; a whole sound may turn it on below.
    openal().alSourcei(_source, AL_LOOPING, AL_FALSE);

    if (_cache->isStreamed()) {
        openal().alGenBuffers(QUEUEBUFFER_NUM, _streamBuffers);
        ALenum error = openal().alGetError();
        if (error != AL_NO_ERROR) {
            ALOGE("%s:alGenBuffers error code:%x\n", __PRETTY_FUNCTION__, error);
            _markedForRemoval = true;
            return false;
        }
        for (int i = 0; i < QUEUEBUFFER_NUM; ++i) {
            openal().alBufferData(_streamBuffers[i], _cache->_format, _cache->_queueBuffers[i],
                         static_cast<ALsizei>(_cache->_queueBufferSizes[i]), static_cast<ALsizei>(_cache->_sampleRate));
        }
        // Set once the buffers exist, since the destructor deletes them by this flag.
        _streaming = true;
    } else if (_loop) {
        openal().alSourcei(_source, AL_LOOPING, AL_TRUE);
    }

    {
        std::lock_guard<std::mutex> wakeLock(_wakeMutex);
        // destroy() sets _destroyed first and then waits for _playMutex. Either the flag is seen
        // here and nothing starts, or the start completes and destroy() finds the thread to join.
        if (_destroyed) {
            _markedForRemoval = true;
            return false;
        }
        if (_streaming) {
            openal().alSourceQueueBuffers(_source, QUEUEBUFFER_NUM, _streamBuffers);
            _refillThread = new std::thread(&AudioPlayer::rotateBufferThread, this,
                                            QUEUEBUFFER_NUM * _cache->_queBufferFrames);
        } else {
            openal().alSourcei(_source, AL_BUFFER, static_cast<ALint>(_cache->_bufferId));
        }
        openal().alSourcePlay(_source);
    }

    ALenum error = openal().alGetError();
    if (error != AL_NO_ERROR) {
        ALOGE("%s:alSourcePlay error code:%x\n", __PRETTY_FUNCTION__, error);
        _markedForRemoval = true;
        return false;
    }
    _started = true;
    return true;
}

// The cache's first three chunks are already queued, so reading goes on at offsetFrame: 13230 with
// 4410 frames per chunk. Each pass swaps played buffers for new chunks, then waits. At the end of
// a file that does not loop the thread ends and the queued rest plays out.
void AudioPlayer::rotateBufferThread(uint32_t offsetFrame)
{
    AudioDecoder decoder;
    std::vector<char> chunk;
    do {
        if (!decoder.open(_cache->_fullPath.c_str())) {
            break;
        }
        const uint32_t framesPerChunk = _cache->_queBufferFrames;
        const uint32_t bytesPerFrame = decoder.getBytesPerFrame();
        chunk.assign(static_cast<size_t>(framesPerChunk) * bytesPerFrame, 0);
        if (offsetFrame != 0) {
            decoder.seek(offsetFrame);
        }
        const float duration = _cache->_duration;
        bool exhausted = false;
        while (!_destroyed) {
            ALint sourceState = 0;
            openal().alGetSourcei(_source, AL_SOURCE_STATE, &sourceState);
            if (sourceState == AL_PLAYING) {
                ALint processed = 0;
                openal().alGetSourcei(_source, AL_BUFFERS_PROCESSED, &processed);
                while (processed-- > 0) {
                    if (_seekRequested) {
                        _seekRequested = false;
                        // The chunk read here goes behind those still queued, so they are heard
                        // before the jump. _currentTime already holds the target from setTime().
                        decoder.seek(static_cast<uint32_t>(_currentTime * decoder.getSampleRate()));
                    } else {
                        float time = _currentTime + 0.1f;
                        if (time > duration) {
                            // With a duration of 2.55 s and 2.5 s reached, the next step would
                            // give 2.6 s, so the time stays at 2.55 s, or returns to 0 when
                            // looping.
                            time = _loop ? 0.0f : duration;
                        }
                        _currentTime = time;
                    }
                    uint32_t got = decoder.readFixedFrames(framesPerChunk, chunk.data());
                    if (got == 0) {
                        if (_loop) {
                            decoder.seek(0);
                            got = decoder.readFixedFrames(framesPerChunk, chunk.data());
                        } else {
                            exhausted = true;
                            break;
                        }
                    }
                    ALuint buffer = 0;
                    openal().alSourceUnqueueBuffers(_source, 1, &buffer);
                    // Uploads the frames really read, so that the zeros readFixedFrames() appends
                    // make no gap before a loop starts over.
                    openal().alBufferData(buffer, _cache->_format, chunk.data(), static_cast<ALsizei>(got * bytesPerFrame),
                                 static_cast<ALsizei>(decoder.getSampleRate()));
                    openal().alSourceQueueBuffers(_source, 1, &buffer);
                }
            }
            std::unique_lock<std::mutex> lock(_wakeMutex);
            if (_destroyed || exhausted) {
                break;
            }
            if (!_wakeRequested) {
                // Shorter than one 100 ms chunk, so a wake that is missed costs less than one of
                // the three queued chunks.
                _wakeCondition.wait_for(lock, std::chrono::milliseconds(75));
            }
            _wakeRequested = false;
        }
    } while (false);
    decoder.close();
    _refillThreadExited = true;
}

void AudioPlayer::wakeupRotateThread()
{
    _wakeRequested = true;
    _wakeCondition.notify_all();
}

void AudioPlayer::destroy()
{
    if (_destroyed.exchange(true)) {
        return;
    }
    do {
        if (_cache != nullptr) {
            // In this state play2d() cannot have got past its READY check, so there is no start or
            // thread to wait for.
            if (_cache->getState() == AudioCache::State::INITIAL) {
                break;
            }
            while (!_cache->_loadingFinished) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
        { std::lock_guard<std::mutex> playLock(_playMutex); }
        if (_streaming && _refillThread != nullptr) {
            while (!_refillThreadExited) {
                _wakeCondition.notify_one();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            _refillThread->join();
            delete _refillThread;
            _refillThread = nullptr;
        }
    } while (false);
    // The buffer of a playing source cannot be changed, so the source is stopped first.
    openal().alSourceStop(_source);
    openal().alSourcei(_source, AL_BUFFER, 0);
    _markedForRemoval = true;
    _started = false;
}

bool AudioPlayer::setLoop(bool loop)
{
    if (_destroyed) {
        return false;
    }
    _loop = loop;
    return true;
}

bool AudioPlayer::setTime(float seconds)
{
    if (_destroyed || seconds < 0.0f || _cache == nullptr || seconds >= _cache->_duration) {
        return false;
    }
    // The time is stored before the flag, because the refill thread reads it as soon as it sees
    // the flag.
    _currentTime = seconds;
    _seekRequested = true;
    return true;
}

} // namespace pellum2d
