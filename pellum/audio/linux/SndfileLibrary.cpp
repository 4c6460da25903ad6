// libsndfile loaded on first use.
#include "audio/linux/SndfileLibrary.h"

#include <mutex>

#include "base/PMLazyLibrary.h"

namespace pellum2d {

const SndfileLibrary* sndfileLibrary()
{
    static SndfileLibrary library;
    static bool loaded = false;
    static std::once_flag once;
    std::call_once(once, [] {
        LazyLibrary lazy("libsndfile.so.1", "sound files cannot be decoded");
        loaded = lazy.open() &&
                 lazy.bind("sf_close", &library.sf_close) &&
                 lazy.bind("sf_open", &library.sf_open) &&
                 lazy.bind("sf_readf_short", &library.sf_readf_short) &&
                 lazy.bind("sf_seek", &library.sf_seek) &&
                 lazy.bind("sf_strerror", &library.sf_strerror);
    });
    return loaded ? &library : nullptr;
}

} // namespace pellum2d
