// OpenAL Soft loaded on first use.
#include "audio/linux/OpenALLibrary.h"

#include "base/PMLazyLibrary.h"

namespace pellum2d {

namespace {

// Fills the table of OpenAL entry points that the audio engine calls through, and hands it out by
// way of loadOnce. The && chain opens the library before looking anything up and stops at the
// first name that fails, so true means that every pointer in the table was bound. A function added
// to the struct needs its own line here, or its pointer would stay unbound while the load still
// counts as a success.
bool fill(OpenALLibrary& library)
{
    LazyLibrary lazy("libopenal.so.1", "no sound plays");
    return lazy.open() &&
           lazy.bind("alBufferData", &library.alBufferData) &&
           lazy.bind("alDeleteBuffers", &library.alDeleteBuffers) &&
           lazy.bind("alDeleteSources", &library.alDeleteSources) &&
           lazy.bind("alGenBuffers", &library.alGenBuffers) &&
           lazy.bind("alGenSources", &library.alGenSources) &&
           lazy.bind("alGetError", &library.alGetError) &&
           lazy.bind("alGetProcAddress", &library.alGetProcAddress) &&
           lazy.bind("alGetSourcef", &library.alGetSourcef) &&
           lazy.bind("alGetSourcei", &library.alGetSourcei) &&
           lazy.bind("alSourcePause", &library.alSourcePause) &&
           lazy.bind("alSourcePlay", &library.alSourcePlay) &&
           lazy.bind("alSourceQueueBuffers", &library.alSourceQueueBuffers) &&
           lazy.bind("alSourceStop", &library.alSourceStop) &&
           lazy.bind("alSourceUnqueueBuffers", &library.alSourceUnqueueBuffers) &&
           lazy.bind("alSourcef", &library.alSourcef) &&
           lazy.bind("alSourcei", &library.alSourcei) &&
           lazy.bind("alcCloseDevice", &library.alcCloseDevice) &&
           lazy.bind("alcCreateContext", &library.alcCreateContext) &&
           lazy.bind("alcDestroyContext", &library.alcDestroyContext) &&
           lazy.bind("alcMakeContextCurrent", &library.alcMakeContextCurrent) &&
           lazy.bind("alcOpenDevice", &library.alcOpenDevice);
}

} // namespace

const OpenALLibrary* openalLibrary()
{
    // Passing the same fill each time lets openal() call this for every access without repeating
    // the load.
    return loadOnce(&fill);
}

} // namespace pellum2d
