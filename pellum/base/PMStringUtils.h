// Text helpers: printf-style formatting and UTF-8 checking, conversion to UTF-32 and clean-up.
#pragma once

#include <string>

namespace pellum2d {

using UTF8 = unsigned char;
using UTF32 = char32_t;

enum ConversionResult {
    conversionOK = 0,
    sourceExhausted = 1, // a sequence runs past the end of the input
    targetExhausted = 2, // no room for the next code point
    sourceIllegal = 3,
};

enum ConversionFlags {
    strictConversion = 0,
    lenientConversion = 1,
};

// 1 to 6: the length that a sequence starting with this byte announces.
int getNumBytesForUTF8(UTF8 first);
// Whether length (1 to 4) bytes form one well-formed UTF-8 sequence.
bool isLegalUTF8(const UTF8* source, int length);
// Whether the sequence at source is complete before sourceEnd and well-formed.
bool isLegalUTF8Sequence(const UTF8* source, const UTF8* sourceEnd);
// Converts until the input ends or a problem is met; both cursors are left after the last
// complete code point.
ConversionResult ConvertUTF8toUTF32(const UTF8** sourceStart, const UTF8* sourceEnd, UTF32** targetStart,
                                    UTF32* targetEnd, ConversionFlags flags);

class StringUtils {
public:
    // printf-style; output longer than 102399 characters is cut.
    static std::string format(const char* format, ...) __attribute__((format(printf, 1, 2)));
    // Strict conversion; on failure the output is left as it was and false is returned.
    static bool UTF8ToUTF32(const std::string& inUtf8, std::u32string& outUtf32);
    // Appends the well-formed sequences of the input to the output, dropping stray bytes.
    static void UTF8LooseFix(const std::string& in, std::string& out);
};

} // namespace pellum2d
