// zlib/gzip inflation and the PMZ container. The "PMZp" scramble XORs the container's first
// 512 words and then every 64th word with a key stream derived once from a 128-bit key.
#include "base/ZipUtils.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <mutex>

#include "base/PMLog.h"

namespace pellum2d {

namespace {

constexpr ssize_t kDefaultInflateHint = 256 * 1024;
constexpr size_t kPMZHeaderSize = 16;
// Deflate never expands data by more than this factor, so a larger length claimed by a PMZ
// header is damage, not data.
constexpr uint64_t kMaxDeflateRatio = 1032;
constexpr ssize_t kDefaultMaxInflatedSize = ssize_t(256) * 1024 * 1024;
std::atomic<ssize_t> s_maxInflatedSize{kDefaultMaxInflatedSize};

// The key must match the tool that scrambles the game's assets; it is a build setting.
const unsigned int s_uEncryptedPvrKeyParts[4] = {PELLUM_PMZ_KEY};
constexpr int kKeyStreamWords = 1024;
unsigned int s_uEncryptionKey[kKeyStreamWords] = {0};
bool s_bEncryptionKeyIsValid = false;
std::once_flag s_keyStreamOnce;

constexpr int kScrambledHeadWords = 512;
constexpr int kScrambledStride = 64;
constexpr uint32_t kDelta = 0x9E3779B9u;

// One XXTEA encryption pass over the all-zero table gives the key stream.
void buildKeyStream()
{
    unsigned int* v = s_uEncryptionKey;
    const unsigned int* k = s_uEncryptedPvrKeyParts;
    const int n = kKeyStreamWords;
    int rounds = 6 + 52 / n;
    uint32_t sum = 0;
    uint32_t z = v[n - 1];
    uint32_t y;
    do {
        sum += kDelta;
        const uint32_t e = (sum >> 2) & 3;
        int p;
        for (p = 0; p < n - 1; ++p) {
            y = v[p + 1];
            z = v[p] += (((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^ ((sum ^ y) + (k[(p & 3) ^ e] ^ z));
        }
        y = v[0];
        z = v[n - 1] += (((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^ ((sum ^ y) + (k[(p & 3) ^ e] ^ z));
    } while (--rounds);
    s_bEncryptionKeyIsValid = true;
}

const unsigned int* keyStream()
{
    std::call_once(s_keyStreamOnce, buildKeyStream);
    return s_uEncryptionKey;
}

// Visits the scrambled word indexes below count, each with its key-stream word.
template <typename Visit>
void forEachScrambledWord(ssize_t count, Visit visit)
{
    const unsigned int* key = keyStream();
    int b = 0;
    ssize_t i = 0;
    for (; i < count && i < kScrambledHeadWords; ++i) {
        visit(i, key[b]);
        if (++b >= kKeyStreamWords) b = 0;
    }
    for (; i < count; i += kScrambledStride) {
        visit(i, key[b]);
        if (++b >= kKeyStreamWords) b = 0;
    }
}

uint32_t readBigEndian32(const unsigned char* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

uint16_t readBigEndian16(const unsigned char* p)
{
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

} // namespace

int ZipUtils::inflateMemoryWithHint(const unsigned char* in, ssize_t inLength, unsigned char** out,
                                    ssize_t* outLength, ssize_t sizeHint)
{
    *outLength = 0;
    if (in == nullptr || inLength < 0) inLength = 0;
    // No output may pass the limit, nor what deflate could ever make of this much input. The
    // buffer may hold one byte more, so that a stream of exactly the limit can still report
    // its end.
    const size_t ceiling = static_cast<size_t>(std::min<uint64_t>(
        static_cast<uint64_t>(std::max<ssize_t>(getMaxInflatedSize(), 0)),
        static_cast<uint64_t>(inLength) * kMaxDeflateRatio + 64));
    // A zero-sized buffer could never grow by doubling.
    size_t bufferSize = std::min(static_cast<size_t>(std::max<ssize_t>(sizeHint, 1)), ceiling + 1);
    *out = static_cast<unsigned char*>(malloc(bufferSize));
    if (*out == nullptr) return Z_MEM_ERROR;

    z_stream stream;
    memset(&stream, 0, sizeof(stream));
    size_t inLeft = static_cast<size_t>(inLength);
    auto feedInput = [&]() {
        const size_t chunk = std::min<size_t>(inLeft, UINT_MAX);
        stream.next_in = const_cast<Bytef*>(in + (static_cast<size_t>(inLength) - inLeft));
        stream.avail_in = static_cast<uInt>(chunk);
        inLeft -= chunk;
    };
    feedInput();
    size_t outUsed = 0;
    stream.next_out = *out;
    stream.avail_out = static_cast<uInt>(std::min<size_t>(bufferSize, UINT_MAX));

    // 15 + 32: the largest window, with the zlib or gzip header detected automatically.
    int err = inflateInit2(&stream, 15 + 32);
    if (err != Z_OK) return err;

    while (true) {
        const uInt availBefore = stream.avail_out;
        err = inflate(&stream, Z_NO_FLUSH);
        outUsed += availBefore - stream.avail_out;
        if (outUsed > ceiling) {
            log("ZipUtils: inflated data passes %zu bytes, the most accepted from %zd bytes", ceiling, inLength);
            inflateEnd(&stream);
            return Z_MEM_ERROR;
        }
        switch (err) {
        case Z_STREAM_END:
            *outLength = static_cast<ssize_t>(outUsed);
            return inflateEnd(&stream);
        case Z_NEED_DICT:
            inflateEnd(&stream);
            return Z_DATA_ERROR;
        case Z_DATA_ERROR:
        case Z_MEM_ERROR:
        case Z_STREAM_ERROR:
            inflateEnd(&stream);
            return err;
        default: break;
        }
        if (stream.avail_in == 0 && inLeft > 0) feedInput();
        if (stream.avail_out > 0 && stream.avail_in == 0) {
            // The input ended before the stream did: more room would never help.
            inflateEnd(&stream);
            *outLength = static_cast<ssize_t>(outUsed);
            return Z_BUF_ERROR;
        }
        if (stream.avail_out == 0 && outUsed == bufferSize) {
            const size_t grownSize = std::min(bufferSize * 2, ceiling + 1);
            auto* grown = static_cast<unsigned char*>(realloc(*out, grownSize));
            if (grown == nullptr) {
                inflateEnd(&stream);
                return Z_MEM_ERROR;
            }
            *out = grown;
            bufferSize = grownSize;
        }
        stream.next_out = *out + outUsed;
        stream.avail_out = static_cast<uInt>(std::min<size_t>(bufferSize - outUsed, UINT_MAX));
    }
}

ssize_t ZipUtils::inflateMemoryWithHint(const unsigned char* in, ssize_t inLength, unsigned char** out,
                                        ssize_t sizeHint)
{
    ssize_t outLength = 0;
    const int err = inflateMemoryWithHint(in, inLength, out, &outLength, sizeHint);
    if (err != Z_OK || *out == nullptr || outLength == 0) {
        // An empty result hands back no buffer either: callers only look at the length.
        if (err != Z_OK) log("ZipUtils: cannot inflate %zd bytes (zlib status %d)", inLength, err);
        free(*out);
        *out = nullptr;
        return 0;
    }
    return outLength;
}

ssize_t ZipUtils::inflateMemory(const unsigned char* in, ssize_t inLength, unsigned char** out)
{
    return inflateMemoryWithHint(in, inLength, out, kDefaultInflateHint);
}

void ZipUtils::setMaxInflatedSize(ssize_t bytes)
{
    s_maxInflatedSize.store(bytes);
}

ssize_t ZipUtils::getMaxInflatedSize()
{
    return s_maxInflatedSize.load();
}

bool ZipUtils::isGZipBuffer(const unsigned char* buffer, ssize_t length)
{
    return buffer != nullptr && length >= 2 && buffer[0] == 0x1F && buffer[1] == 0x8B;
}

bool ZipUtils::isPMZBuffer(const unsigned char* buffer, ssize_t length)
{
    return buffer != nullptr && length >= static_cast<ssize_t>(kPMZHeaderSize) && buffer[0] == 'P' &&
           buffer[1] == 'M' && buffer[2] == 'Z' && (buffer[3] == '!' || buffer[3] == 'p');
}

int ZipUtils::inflatePMZBuffer(unsigned char* buffer, ssize_t length, unsigned char** out)
{
    *out = nullptr;
    if (!isPMZBuffer(buffer, length)) {
        log("ZipUtils: not a PMZ container");
        return -1;
    }
    const uint16_t compressionType = readBigEndian16(buffer + 4);
    const uint16_t version = readBigEndian16(buffer + 6);
    if (buffer[3] == '!') {
        if (version > 2 || compressionType != 0) {
            log("ZipUtils: unsupported PMZ container (version %u, compression %u)", version, compressionType);
            return -1;
        }
    } else {
        if (version != 0 || compressionType != 0) {
            log("ZipUtils: unsupported scrambled PMZ container (version %u, compression %u)", version,
                compressionType);
            return -1;
        }
        // The words are little-endian in the file whatever the host, and need not be aligned.
        unsigned char* words = buffer + 12;
        forEachScrambledWord((length - 12) / 4, [words](ssize_t i, unsigned int key) {
            unsigned char* w = words + i * 4;
            w[0] ^= static_cast<unsigned char>(key);
            w[1] ^= static_cast<unsigned char>(key >> 8);
            w[2] ^= static_cast<unsigned char>(key >> 16);
            w[3] ^= static_cast<unsigned char>(key >> 24);
        });
    }

    const uint32_t expected = readBigEndian32(buffer + 12);
    const uint64_t compressedLength = static_cast<uint64_t>(length) - kPMZHeaderSize;
    if (expected > static_cast<uint64_t>(INT_MAX) || expected > compressedLength * kMaxDeflateRatio + 64) {
        log("ZipUtils: PMZ container claims an impossible length %u", expected);
        return -1;
    }
    if (expected > static_cast<uint64_t>(std::max<ssize_t>(getMaxInflatedSize(), 0))) {
        log("ZipUtils: PMZ container claims %u bytes, more than the %zd accepted", expected, getMaxInflatedSize());
        return -1;
    }
    auto* inflated = static_cast<unsigned char*>(malloc(expected > 0 ? expected : 1));
    if (inflated == nullptr) {
        log("ZipUtils: cannot allocate %u bytes for a PMZ container", expected);
        return -1;
    }
    uLongf inflatedLength = expected;
    const int err = uncompress(inflated, &inflatedLength, buffer + kPMZHeaderSize, static_cast<uLong>(compressedLength));
    // A stream shorter than the header says is as damaged as one that does not inflate.
    if (err != Z_OK || inflatedLength != expected) {
        log("ZipUtils: cannot inflate PMZ container (zlib status %d, %lu of %u bytes)", err,
            static_cast<unsigned long>(inflatedLength), expected);
        free(inflated);
        return -1;
    }
    *out = inflated;
    return static_cast<int>(expected);
}

void ZipUtils::decodeEncodedPvr(unsigned int* data, ssize_t count)
{
    if (data == nullptr) return;
    forEachScrambledWord(count, [data](ssize_t i, unsigned int key) { data[i] ^= key; });
}

} // namespace pellum2d
