// zlib and gzip inflation on any bytes, from a first buffer of 1 to 256 bytes (the first input
// byte) so that the buffer growth runs at every step, and with the default hint.
#include "FuzzSupport.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    pellum2d::fuzz::useEveryImageFormat();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    unsigned char* out = nullptr;
    const ssize_t hinted = pellum2d::ZipUtils::inflateMemoryWithHint(data + 1, static_cast<ssize_t>(size - 1), &out,
                                                                      ssize_t(data[0]) + 1);
    if ((hinted > 0) != (out != nullptr)) abort();
    free(out);
    out = nullptr;
    const ssize_t plain = pellum2d::ZipUtils::inflateMemory(data + 1, static_cast<ssize_t>(size - 1), &out);
    if (plain != hinted) abort();
    free(out);
    return 0;
}
