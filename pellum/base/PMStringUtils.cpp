// UTF-8 validation and conversion to UTF-32 (after the Unicode Standard's table of well-formed
// byte sequences) and the engine's string formatting helper.
#include "base/PMStringUtils.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "base/PMLog.h"

namespace pellum2d {

namespace {

constexpr UTF32 kReplacementChar = 0xFFFD;
constexpr UTF32 kMaxLegalUTF32 = 0x10FFFF;
constexpr UTF32 kSurrogateHighStart = 0xD800;
constexpr UTF32 kSurrogateLowEnd = 0xDFFF;

// What is left after adding up a sequence's bytes six bits apart, indexed by trailing count.
constexpr UTF32 kOffsetsFromUTF8[6] = {0x00000000UL, 0x00003080UL, 0x000E2080UL,
                                       0x03C82080UL, 0xFA082080UL, 0x82082080UL};

int trailingBytesForUTF8(UTF8 lead)
{
    if (lead < 0xC0) return 0;
    if (lead < 0xE0) return 1;
    if (lead < 0xF0) return 2;
    if (lead < 0xF8) return 3;
    if (lead < 0xFC) return 4;
    return 5;
}

constexpr size_t kFormatBufferSize = 100 * 1024;

} // namespace

int getNumBytesForUTF8(UTF8 first)
{
    return trailingBytesForUTF8(first) + 1;
}

bool isLegalUTF8(const UTF8* source, int length)
{
    if (source == nullptr || length < 1 || length > 4) return false;
    const UTF8 lead = source[0];
    if (length == 1) return lead < 0x80;
    // The lead byte must announce exactly this many bytes; this also rules out continuation
    // bytes and the five- and six-byte forms as lead bytes.
    if (getNumBytesForUTF8(lead) != length) return false;
    if (lead < 0xC2 || lead > 0xF4) return false; // overlong two-byte forms, above U+10FFFF
    // The second byte's range excludes overlong forms (E0, F0), surrogates (ED) and code
    // points above U+10FFFF (F4).
    UTF8 low = 0x80;
    UTF8 high = 0xBF;
    switch (lead) {
    case 0xE0: low = 0xA0; break;
    case 0xED: high = 0x9F; break;
    case 0xF0: low = 0x90; break;
    case 0xF4: high = 0x8F; break;
    default: break;
    }
    if (source[1] < low || source[1] > high) return false;
    for (int i = 2; i < length; ++i) {
        if (source[i] < 0x80 || source[i] > 0xBF) return false;
    }
    return true;
}

bool isLegalUTF8Sequence(const UTF8* source, const UTF8* sourceEnd)
{
    if (source == nullptr || source >= sourceEnd) return false;
    const int length = getNumBytesForUTF8(*source);
    if (sourceEnd - source < length) return false;
    return isLegalUTF8(source, length);
}

ConversionResult ConvertUTF8toUTF32(const UTF8** sourceStart, const UTF8* sourceEnd, UTF32** targetStart,
                                    UTF32* targetEnd, ConversionFlags flags)
{
    ConversionResult result = conversionOK;
    const UTF8* source = *sourceStart;
    UTF32* target = *targetStart;
    while (source < sourceEnd) {
        const int extra = trailingBytesForUTF8(*source);
        if (extra >= sourceEnd - source) {
            result = sourceExhausted;
            break;
        }
        if (!isLegalUTF8(source, extra + 1)) {
            result = sourceIllegal;
            break;
        }
        UTF32 ch = 0;
        for (int i = 0; i < extra; ++i) {
            ch += *source++;
            ch <<= 6;
        }
        ch += *source++;
        ch -= kOffsetsFromUTF8[extra];

        if (target >= targetEnd) {
            source -= extra + 1; // stay on this sequence so the caller can resume
            result = targetExhausted;
            break;
        }
        const bool notAScalar =
            ch > kMaxLegalUTF32 || (ch >= kSurrogateHighStart && ch <= kSurrogateLowEnd);
        if (notAScalar) {
            if (flags == strictConversion) {
                source -= extra + 1;
                result = sourceIllegal;
                break;
            }
            *target++ = kReplacementChar;
        } else {
            *target++ = ch;
        }
    }
    *sourceStart = source;
    *targetStart = target;
    return result;
}

std::string StringUtils::format(const char* format, ...)
{
    if (format == nullptr) {
        log("StringUtils::format: null format");
        return std::string();
    }
    char* buffer = static_cast<char*>(malloc(kFormatBufferSize));
    if (buffer == nullptr) return std::string();
    va_list args;
    va_start(args, format);
    const int written = vsnprintf(buffer, kFormatBufferSize, format, args);
    va_end(args);
    if (written < 0) buffer[0] = '\0';
    std::string result(buffer);
    free(buffer);
    return result;
}

bool StringUtils::UTF8ToUTF32(const std::string& inUtf8, std::u32string& outUtf32)
{
    if (inUtf8.empty()) {
        outUtf32.clear();
        return true;
    }
    // A code point never takes less than one byte, so the input length is always enough.
    std::u32string converted(inUtf8.size(), U'\0');
    const UTF8* source = reinterpret_cast<const UTF8*>(inUtf8.data());
    UTF32* target = &converted[0];
    const ConversionResult result = ConvertUTF8toUTF32(&source, source + inUtf8.size(), &target,
                                                       target + converted.size(), strictConversion);
    if (result != conversionOK) return false;
    converted.resize(static_cast<size_t>(target - converted.data()));
    outUtf32 = std::move(converted);
    return true;
}

void StringUtils::UTF8LooseFix(const std::string& in, std::string& out)
{
    const UTF8* p = reinterpret_cast<const UTF8*>(in.data());
    const UTF8* end = p + in.size();
    while (p < end) {
        const int length = getNumBytesForUTF8(*p);
        if (end - p >= length && isLegalUTF8(p, length)) {
            out.append(reinterpret_cast<const char*>(p), static_cast<size_t>(length));
            p += length;
        } else {
            ++p;
        }
    }
}

} // namespace pellum2d
