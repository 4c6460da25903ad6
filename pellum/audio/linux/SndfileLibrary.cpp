// libsndfile loaded on first use.
#include "audio/linux/SndfileLibrary.h"

#include "base/PMLazyLibrary.h"

namespace pellum2d {

namespace {

// Binds the libsndfile functions used for decoding, all or nothing: the && chain gives up at the
// first failure, so a field added to the struct must be bound here too before sndfile() is used to
// reach it.
bool fill(SndfileLibrary& library)
{
    LazyLibrary lazy("libsndfile.so.1", "sound files cannot be decoded");
    return lazy.open() &&
           lazy.bind("sf_close", &library.sf_close) &&
           lazy.bind("sf_open", &library.sf_open) &&
           lazy.bind("sf_readf_short", &library.sf_readf_short) &&
           lazy.bind("sf_seek", &library.sf_seek) &&
           lazy.bind("sf_strerror", &library.sf_strerror);
}

} // namespace

const SndfileLibrary* sndfileLibrary()
{
    return loadOnce(&fill);
}

} // namespace pellum2d
