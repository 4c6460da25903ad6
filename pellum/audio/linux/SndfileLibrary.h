// libsndfile, loaded with the first sound file decoded: games that play no sound never load it
// (nor its codec libraries).
#pragma once

#include <sndfile.h>

namespace pellum2d {

// The functions the audio engine calls, under their own names.
struct SndfileLibrary {
    decltype(&::sf_close) sf_close;
    decltype(&::sf_open) sf_open;
    decltype(&::sf_readf_short) sf_readf_short;
    decltype(&::sf_seek) sf_seek;
    decltype(&::sf_strerror) sf_strerror;
};

// Loaded once per process, from any thread; null (logged the first time) when it cannot be.
const SndfileLibrary* sndfileLibrary();

// The loaded library; reached only once sndfileLibrary() answered (AudioDecoder::open checks it).
inline const SndfileLibrary& sndfile()
{
    return *sndfileLibrary();
}

} // namespace pellum2d
