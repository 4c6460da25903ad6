// OpenAL Soft, loaded when the audio engine starts: games that play no sound never load it.
#pragma once

#include <AL/al.h>
#include <AL/alc.h>

namespace pellum2d {

// The functions the audio engine calls, under their own names.
struct OpenALLibrary {
    decltype(&::alBufferData) alBufferData;
    decltype(&::alDeleteBuffers) alDeleteBuffers;
    decltype(&::alDeleteSources) alDeleteSources;
    decltype(&::alGenBuffers) alGenBuffers;
    decltype(&::alGenSources) alGenSources;
    decltype(&::alGetError) alGetError;
    decltype(&::alGetProcAddress) alGetProcAddress;
    decltype(&::alGetSourcef) alGetSourcef;
    decltype(&::alGetSourcei) alGetSourcei;
    decltype(&::alSourcePause) alSourcePause;
    decltype(&::alSourcePlay) alSourcePlay;
    decltype(&::alSourceQueueBuffers) alSourceQueueBuffers;
    decltype(&::alSourceStop) alSourceStop;
    decltype(&::alSourceUnqueueBuffers) alSourceUnqueueBuffers;
    decltype(&::alSourcef) alSourcef;
    decltype(&::alSourcei) alSourcei;
    decltype(&::alcCloseDevice) alcCloseDevice;
    decltype(&::alcCreateContext) alcCreateContext;
    decltype(&::alcDestroyContext) alcDestroyContext;
    decltype(&::alcMakeContextCurrent) alcMakeContextCurrent;
    decltype(&::alcOpenDevice) alcOpenDevice;
};

// Loaded once per process, from any thread; null (logged the first time) when it cannot be.
const OpenALLibrary* openalLibrary();

// The loaded library; reached only once openalLibrary() answered (AudioEngineImpl::init checks it).
inline const OpenALLibrary& openal()
{
    return *openalLibrary();
}

} // namespace pellum2d
