// Base64 decoding. Bytes outside the alphabet (line breaks, spaces) are skipped so that
// wrapped text decodes as is.
#include "base/base64.h"

#include <array>
#include <cstdio>
#include <cstdlib>

namespace pellum2d {

namespace {

// Decodes base64 text in two layers: a table built at compile time turns a byte into its 6-bit
// value, and a loop packs four values into three bytes. base64Decode allocates the buffer and
// _base64Decode fills it. The inner function has no capacity check, so it relies on its caller
// having sized the buffer for inLength.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<signed char, 256> makeDecodeTable()
{
    std::array<signed char, 256> table{};
    for (auto& entry : table) entry = -1;
    for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<signed char>(i);
    return table;
}

constexpr std::array<signed char, 256> kDecodeTable = makeDecodeTable();

} // namespace

int _base64Decode(const unsigned char* in, unsigned int inLength, unsigned char* out,
                  unsigned int* outLength)
{
    unsigned int written = 0;
    unsigned int pending = 0;
    unsigned int bits = 0;
    bool sawPadding = false;
    for (unsigned int i = 0; i < inLength; ++i) {
        const unsigned char c = in[i];
        if (c == '=') {
            sawPadding = true;
            break;
        }
        const int value = kDecodeTable[c];
        // A skipped byte leaves pending and bits alone, so a line break may fall inside a group of
        // four.
        if (value < 0) continue;
        bits = (bits << 6) | static_cast<unsigned int>(value);
        if (++pending == 4) {
            out[written++] = static_cast<unsigned char>(bits >> 16);
            out[written++] = static_cast<unsigned char>(bits >> 8);
            out[written++] = static_cast<unsigned char>(bits);
            bits = 0;
            pending = 0;
        }
    }
    if (sawPadding) {
        switch (pending) {
        case 1:
            fprintf(stderr, "base64Decode: encoding incomplete: at least 2 bits missing\n");
            *outLength = written;
            return 1;
        // Two values hold 12 bits, of which the low 4 are filler: QQ== gives 16 and 16, so bits is
        // 1040, and 1040 >> 4 is 65, the letter A.
        case 2: out[written++] = static_cast<unsigned char>(bits >> 4); break;
        case 3:
            out[written++] = static_cast<unsigned char>(bits >> 10);
            out[written++] = static_cast<unsigned char>(bits >> 2);
            break;
        default: break;
        }
    }
    *outLength = written;
    return 0;
}

int base64Decode(const unsigned char* in, unsigned int inLength, unsigned char** out)
{
    *out = nullptr;
    if (in == nullptr) inLength = 0;
    // The extra byte covers a shortened last group: the 7 characters QUJDRA= decode to 4 bytes,
    // and 7 / 4 * 3 + 1 is 4.
    auto* buffer = static_cast<unsigned char*>(malloc(inLength / 4 * 3 + 1));
    if (buffer == nullptr) return 0;
    unsigned int outLength = 0;
    const int failed = _base64Decode(in, inLength, buffer, &outLength);
    // Nothing decoded hands back no buffer, so callers that only look at the length leak nothing.
    if (failed != 0 || outLength == 0) {
        free(buffer);
        return 0;
    }
    *out = buffer;
    return static_cast<int>(outLength);
}

} // namespace pellum2d
