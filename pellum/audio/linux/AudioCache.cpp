// Loading one sound file into OpenAL: whole for short files, the first chunks for streamed ones.
#include "audio/linux/AudioCache.h"

#include <AL/al.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "audio/linux/AudioDecoder.h"
#include "base/PMScheduler.h"
#include "platform/PMApplication.h"

#include "audio/linux/OpenALLibrary.h"

#define AUDIO_LOG_UNIT "AudioCache"
#include "audio/linux/AudioMacros.h"

namespace pellum2d {

namespace {
std::atomic<uint32_t> s_nextCacheId{1};

// Frames found beyond a short file's announced end are kept only up to this many bytes in
// all: a decoder that keeps delivering cannot make the whole-file buffer grow without bound.
constexpr uint64_t kMaxWholeBytesWithExtra = 16 * AudioCache::MAX_WHOLE_BYTES;
// 100 ms at the highest rate OpenAL plays, in stereo.
constexpr uint64_t kMaxChunkBytes = AudioDecoder::MAX_SAMPLE_RATE / 10 * AudioDecoder::MAX_CHANNELS * 2;
} // namespace

AudioCache::AudioCache() : _flags(std::make_shared<LoadFlags>()), _id(s_nextCacheId++) {}

AudioCache::~AudioCache()
{
    _flags->destroyed = true;
    if (!_loadingFinished) {
        // The load task either runs to its end or tells us it will never run.
        while (!_flags->skipLoad && !_loadingFinished) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    std::lock_guard<std::mutex> lock(_readDataTaskMutex);
    if (getState() == State::READY) {
        if (_hasBuffer) {
            openal().alDeleteBuffers(1, &_bufferId);
            _hasBuffer = false;
        }
    } else {
        ALOGW("AudioCache (%p), id=%u, buffer isn't ready, state=%d\n", (void*)this, _id, _loadState.load());
    }
    if (_queBufferFrames != 0) {
        for (auto& buffer : _queueBuffers) {
            free(buffer);
            buffer = nullptr;
        }
    }
    free(_pcmData);
}

void AudioCache::readDataTask()
{
    std::lock_guard<std::mutex> lock(_readDataTaskMutex);
    _loadState = static_cast<int32_t>(State::LOADING);
    AudioDecoder decoder;
    do {
        if (!decoder.open(_fullPath.c_str())) {
            break;
        }
        const uint32_t totalFrames = decoder.getTotalFrames();
        const uint32_t bytesPerFrame = decoder.getBytesPerFrame();
        const uint32_t sampleRate = decoder.getSampleRate();
        _format = decoder.getChannelCount() > 1 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
        _sampleRate = sampleRate;
        _duration = static_cast<float>(totalFrames) / static_cast<float>(sampleRate);
        _totalFrames = totalFrames;
        // In 64 bits: the product of a long file's frames and frame size does not fit 32.
        uint64_t dataSize = static_cast<uint64_t>(bytesPerFrame) * totalFrames;

        if (dataSize > MAX_WHOLE_BYTES) {
            _queBufferFrames = static_cast<uint32_t>(sampleRate * 0.1f);
            BREAK_IF_ERR_LOG(_queBufferFrames == 0, break, "_queBufferFrames == 0");
            // The decoder bounds rate and channels; the chunk size is checked again before any
            // allocation all the same.
            BREAK_IF_ERR_LOG(static_cast<uint64_t>(bytesPerFrame) * _queBufferFrames > kMaxChunkBytes, break,
                             "chunks of %u frames of %u bytes are too large: %s", _queBufferFrames, bytesPerFrame,
                             _fullPath.c_str());
            bool allocated = true;
            for (uint32_t i = 0; i < QUEUEBUFFER_NUM; ++i) {
                _queueBufferSizes[i] = bytesPerFrame * _queBufferFrames;
                _queueBuffers[i] = static_cast<char*>(malloc(_queueBufferSizes[i]));
                if (_queueBuffers[i] == nullptr) {
                    allocated = false;
                    break;
                }
                decoder.readFixedFrames(_queBufferFrames, _queueBuffers[i]);
            }
            if (!allocated) {
                ALOGE("Out of memory for the stream chunks of %s", _fullPath.c_str());
                break;
            }
            _loadState = static_cast<int32_t>(State::READY);
            break;
        }

        const uint32_t framesPerStep =
            std::min(totalFrames, static_cast<uint32_t>(static_cast<float>(sampleRate) * 0.1f * 3));
        BREAK_IF_ERR_LOG(!decoder.seek(totalFrames), break, "AudioDecoder::seek(%u) error\n", totalFrames);
        // A decoder may find frames beyond the length it announced; they are kept.
        std::vector<char> extra;
        std::vector<char> step(static_cast<size_t>(framesPerStep) * bytesPerFrame);
        while (true) {
            uint32_t got = decoder.read(framesPerStep, step.data());
            if (got == 0) {
                break;
            }
            uint64_t bytes = static_cast<uint64_t>(got) * bytesPerFrame;
            if (dataSize + extra.size() + bytes > kMaxWholeBytesWithExtra) {
                break;
            }
            extra.insert(extra.end(), step.data(), step.data() + bytes);
        }
        const uint32_t extraFrames = static_cast<uint32_t>(extra.size() / bytesPerFrame);
        uint32_t allFrames = totalFrames;
        if (extraFrames > 0) {
            allFrames = totalFrames + extraFrames;
            _totalFrames = allFrames;
            dataSize = static_cast<uint64_t>(bytesPerFrame) * allFrames;
        }

        BREAK_IF_ERR_LOG(!decoder.seek(0), break, "AudioDecoder::seek(0) failed!");
        _pcmData = static_cast<char*>(calloc(1, static_cast<size_t>(dataSize)));
        if (_pcmData == nullptr) {
            ALOGE("Out of memory for %s", _fullPath.c_str());
            break;
        }
        if (extraFrames > 0) {
            memcpy(_pcmData + static_cast<size_t>(totalFrames) * bytesPerFrame, extra.data(), extra.size());
        }

        // Decode up to the announced end in steps; the destroyed flag is checked between steps
        // so that an uncache during the load ends it early.
        bool destroyed = false;
        while (_framesRead < totalFrames) {
            if (isDestroyed()) {
                destroyed = true;
                break;
            }
            uint32_t toRead = std::min(framesPerStep, totalFrames - _framesRead);
            uint32_t got = decoder.read(toRead, _pcmData + static_cast<size_t>(_framesRead) * bytesPerFrame);
            if (got == 0) {
                break;
            }
            _framesRead += got;
        }
        if (destroyed || isDestroyed()) {
            break;
        }
        // What the decoder did not deliver stays silent (the buffer was zeroed); the frames
        // found beyond the announced end follow it.
        _framesRead += extraFrames;

        openal().alGetError();
        openal().alGenBuffers(1, &_bufferId);
        ALenum error = openal().alGetError();
        if (error != AL_NO_ERROR) {
            ALOGE("%s: attaching audio to buffer fail: %x\n", __PRETTY_FUNCTION__, error);
            break;
        }
        _hasBuffer = true;
        openal().alBufferData(_bufferId, _format, _pcmData, static_cast<ALsizei>(dataSize), static_cast<ALsizei>(sampleRate));
        error = openal().alGetError();
        if (error != AL_NO_ERROR) {
            ALOGE("%s: attaching audio to buffer fail: %x\n", __PRETTY_FUNCTION__, error);
            break;
        }
        _loadState = static_cast<int32_t>(State::READY);
    } while (false);

    free(_pcmData);
    _pcmData = nullptr;
    decoder.close();
    // The final state is set before the waiting play callbacks run, so that one added while
    // they run sees it and runs at once instead of waiting for a drain that already happened.
    if (getState() != State::READY) {
        _loadState = static_cast<int32_t>(State::FAILED);
        if (_hasBuffer) {
            openal().alDeleteBuffers(1, &_bufferId);
            _hasBuffer = false;
        }
    }
    invokingPlayCallbacks();
    invokingLoadCallbacks();
    _loadingFinished = true;
}

void AudioCache::addPlayCallback(const std::function<void()>& callback)
{
    std::lock_guard<std::mutex> lock(_playCallbacksMutex);
    switch (getState()) {
        case State::READY:
        case State::FAILED:
            callback();
            break;
        case State::INITIAL:
        case State::LOADING:
            _playCallbacks.push_back(callback);
            break;
        default:
            ALOGE("Invalid state: %d\n", _loadState.load());
            break;
    }
}

void AudioCache::addLoadCallback(const std::function<void(bool)>& callback)
{
    switch (getState()) {
        case State::INITIAL:
        case State::LOADING:
            _loadCallbacks.push_back(callback);
            break;
        case State::READY:
            callback(true);
            break;
        case State::FAILED:
            callback(false);
            break;
        default:
            ALOGE("Invalid state: %d\n", _loadState.load());
            break;
    }
}

void AudioCache::invokingPlayCallbacks()
{
    std::lock_guard<std::mutex> lock(_playCallbacksMutex);
    for (auto& callback : _playCallbacks) {
        callback();
    }
    _playCallbacks.clear();
}

void AudioCache::invokingLoadCallbacks()
{
    if (isDestroyed()) {
        return;
    }
    std::shared_ptr<Scheduler> scheduler = Application::_scheduler;
    if (!scheduler) {
        return;
    }
    std::shared_ptr<LoadFlags> flags = _flags;
    scheduler->performFunctionInPellumThread([this, flags] {
        if (flags->destroyed) {
            return;
        }
        bool ready = getState() == State::READY;
        // A callback may start another load of this cache's file; it finds the cache settled.
        std::vector<std::function<void(bool)>> callbacks;
        callbacks.swap(_loadCallbacks);
        for (auto& callback : callbacks) {
            callback(ready);
        }
    });
}

} // namespace pellum2d
