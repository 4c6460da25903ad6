// zlib and gzip inflation and the engine's PMZ container ("PMZ!" plain, "PMZp" scrambled):
// a 16-byte big-endian header in front of a zlib stream. Safe to call from any thread.
#pragma once

#include <sys/types.h>

namespace pellum2d {

class ZipUtils {
public:
    // Inflates a zlib or gzip stream (the header kind is detected) into a buffer that starts at
    // sizeHint bytes and doubles as needed, up to the limit below. *out receives the buffer (allocated with malloc)
    // even on failure; the caller frees it. Returns a zlib status (Z_OK on success).
    static int inflateMemoryWithHint(const unsigned char* in, ssize_t inLength, unsigned char** out,
                                     ssize_t* outLength, ssize_t sizeHint);
    // As above, but returns the inflated length; on failure or empty output *out is null and 0
    // is returned.
    static ssize_t inflateMemoryWithHint(const unsigned char* in, ssize_t inLength, unsigned char** out,
                                         ssize_t sizeHint);
    // Inflates with a first buffer of 256 KiB.
    static ssize_t inflateMemory(const unsigned char* in, ssize_t inLength, unsigned char** out);

    // The most bytes any inflation here produces (256 MiB unless set): a gzip stream that
    // inflates past it fails with Z_MEM_ERROR, a PMZ container that claims more is refused.
    // Inflation also stops where deflate could not have produced that much from the input.
    static void setMaxInflatedSize(ssize_t bytes);
    static ssize_t getMaxInflatedSize();

    static bool isGZipBuffer(const unsigned char* buffer, ssize_t length);
    static bool isPMZBuffer(const unsigned char* buffer, ssize_t length);

    // Inflates a PMZ container into *out (free it with free) and returns its length, or -1 with
    // *out null. A "PMZp" buffer is unscrambled in place, so the caller's bytes change.
    static int inflatePMZBuffer(unsigned char* buffer, ssize_t length, unsigned char** out);

    // Removes the PMZ scramble from count 32-bit words in place.
    static void decodeEncodedPvr(unsigned int* data, ssize_t count);
};

} // namespace pellum2d
