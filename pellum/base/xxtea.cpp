// XXTEA decryption, as published by Wheeler and Needham (Corrected Block TEA), over
// little-endian 32-bit words.
#include "base/xxtea.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace pellum2d {

namespace {

// Turns an encrypted buffer back into clear text: bytes are packed into words, decrypted in place
// in a temporary vector, checked against the length stored in the last word, and copied out. The
// input is not modified, and the caller owns the malloc'ed result.
constexpr uint32_t kDelta = 0x9E3779B9u;

inline uint32_t mx(uint32_t sum, uint32_t y, uint32_t z, uint32_t p, uint32_t e, const uint32_t* k)
{
    return (((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^ ((sum ^ y) + (k[(p & 3) ^ e] ^ z));
}

// Runs the cipher backwards: sum starts at its final value and drops by kDelta each round, and
// words go from last to first, with word 0 taking the last word as its neighbour. The caller's
// length check ensures n is at least 2. Short blocks get more rounds: 32 for n = 2, but 6 once n
// exceeds 52.
void decryptWords(uint32_t* v, uint32_t n, const uint32_t* k)
{
    uint32_t rounds = 6 + 52 / n;
    uint32_t sum = rounds * kDelta;
    uint32_t y = v[0];
    uint32_t z;
    while (rounds-- > 0) {
        const uint32_t e = (sum >> 2) & 3;
        uint32_t p;
        for (p = n - 1; p > 0; --p) {
            z = v[p - 1];
            y = v[p] -= mx(sum, y, z, p, e, k);
        }
        z = v[n - 1];
        y = v[0] -= mx(sum, y, z, p, e, k);
        sum -= kDelta;
    }
}

std::vector<uint32_t> packWords(const unsigned char* bytes, uint32_t length)
{
    std::vector<uint32_t> words((length + 3) / 4, 0);
    for (uint32_t i = 0; i < length; ++i) words[i >> 2] |= static_cast<uint32_t>(bytes[i]) << ((i & 3) * 8);
    return words;
}

} // namespace

unsigned char* xxtea_decrypt(const unsigned char* data, uint32_t dataLength, const unsigned char* key,
                             uint32_t keyLength, uint32_t* resultLength)
{
    if (resultLength != nullptr) *resultLength = 0;
    if (data == nullptr || dataLength <= 4) return nullptr;

    unsigned char fixedKey[16] = {0};
    if (key != nullptr) memcpy(fixedKey, key, keyLength < 16 ? keyLength : 16);
    const std::vector<uint32_t> k = packWords(fixedKey, 16);

    std::vector<uint32_t> v = packWords(data, dataLength);
    const auto n = static_cast<uint32_t>(v.size());
    decryptWords(v.data(), n, k.data());

    // The clear text carried its own length as the last word; anything else means a wrong key
    // or damaged data.
    const uint64_t blockBytes = static_cast<uint64_t>(n) * 4;
    const uint64_t length = v[n - 1];
    // With n = 3 the block is 12 bytes, so lengths 5 to 8 pass: the text must end within the word
    // just before the length word.
    if (length + 7 < blockBytes || length + 4 > blockBytes) return nullptr;

    auto* out = static_cast<unsigned char*>(malloc(static_cast<size_t>(length) + 1));
    if (out == nullptr) return nullptr;
    for (uint64_t i = 0; i < length; ++i) out[i] = static_cast<unsigned char>(v[i >> 2] >> ((i & 3) * 8));
    out[length] = '\0';
    if (resultLength != nullptr) *resultLength = static_cast<uint32_t>(length);
    return out;
}

} // namespace pellum2d
