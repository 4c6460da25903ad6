// UTF-8 validation, conversion to UTF-32, loose clean-up and formatting.
#include <gtest/gtest.h>

#include <string>

#include "base/PMStringUtils.h"

using namespace pellum2d;

namespace {

// Only a view of the string's bytes: the string must outlive the pointer, and the length has to be
// passed separately because the data may contain NUL.
const UTF8* bytesOf(const std::string& s) { return reinterpret_cast<const UTF8*>(s.data()); }

} // namespace

TEST(UTF8, LegalityFollowsTheWellFormedTable)
{
    // Many cases sit on either side of a limit. C1 BF would encode U+007F, which fits in one byte,
    // while C2 80 is U+0080, the first value that needs two. In the same way E0 9F BF is U+07FF
    // and E0 A0 80 is U+0800; ED 9F BF is U+D7FF and ED A0 80 is the surrogate U+D800; F4 8F BF BF
    // is U+10FFFF and F4 90 80 80 lies just above it.
    const struct {
        const char* label;
        std::string bytes;
        bool legal;
    } cases[] = {
        {"ascii", "A", true},
        {"NUL", std::string(1, '\0'), true},
        {"two-byte e acute", "\xC3\xA9", true},
        {"lowest two-byte", "\xC2\x80", true},
        {"overlong two-byte C0", "\xC0\x80", false},
        {"overlong two-byte C1", "\xC1\xBF", false},
        {"overlong three-byte", "\xE0\x9F\xBF", false},
        {"lowest three-byte", "\xE0\xA0\x80", true},
        {"euro sign", "\xE2\x82\xAC", true},
        {"last before surrogates", "\xED\x9F\xBF", true},
        {"high surrogate", "\xED\xA0\x80", false},
        {"low surrogate", "\xED\xBF\xBF", false},
        {"ED with ascii second byte", "\xED\x41\x80", false},
        {"after surrogates", "\xEE\x80\x80", true},
        {"overlong four-byte", "\xF0\x8F\xBF\xBF", false},
        {"emoji", "\xF0\x9F\x98\x80", true},
        {"last code point", "\xF4\x8F\xBF\xBF", true},
        {"above U+10FFFF", "\xF4\x90\x80\x80", false},
        {"F4 with ascii second byte", "\xF4\x41\x80\x80", false},
        {"lead F5", "\xF5\x80\x80\x80", false},
        {"lone continuation", "\x80", false},
        {"lone lead", "\xC3", false},
        {"bad continuation", "\xE2\x82\x41", false},
        {"five-byte form", "\xF8\x88\x80\x80\x80", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // This form trusts the caller's length; the one below works the length out from the lead
        // byte and checks it against the end pointer. Each case holds a single sequence, so both
        // must agree.
        EXPECT_EQ(isLegalUTF8(bytesOf(c.bytes), static_cast<int>(c.bytes.size())), c.legal);
        EXPECT_EQ(isLegalUTF8Sequence(bytesOf(c.bytes), bytesOf(c.bytes) + c.bytes.size()), c.legal);
    }
}

TEST(UTF8, SequenceLengthsAndTruncatedSequences)
{
    // The length comes from the lead byte alone and says nothing about validity: the continuation
    // byte 0x80 gives 1, and 0xFF gives 6, though neither can start a legal sequence. Callers need
    // the legality check as well.
    const struct {
        unsigned char lead;
        int length;
    } lengths[] = {{0x00, 1}, {0x7F, 1}, {0x80, 1}, {0xBF, 1}, {0xC0, 2}, {0xDF, 2}, {0xE0, 3},
                   {0xEF, 3}, {0xF0, 4}, {0xF7, 4}, {0xF8, 5}, {0xFB, 5}, {0xFC, 6}, {0xFF, 6}};
    for (const auto& c : lengths) EXPECT_EQ(getNumBytesForUTF8(c.lead), c.length) << int(c.lead);

    const std::string euro = "\xE2\x82\xAC";
    // The lead byte E2 asks for three bytes, so a range of two is refused, and so is the empty
    // range below. Only the full three pass.
    EXPECT_FALSE(isLegalUTF8Sequence(bytesOf(euro), bytesOf(euro) + 2));
    EXPECT_FALSE(isLegalUTF8Sequence(bytesOf(euro), bytesOf(euro)));
    EXPECT_TRUE(isLegalUTF8Sequence(bytesOf(euro), bytesOf(euro) + 3));
    // The bytes themselves are legal here; it is the lengths 0 and 5 that no UTF-8 sequence can
    // have.
    EXPECT_FALSE(isLegalUTF8(bytesOf(euro), 0));
    EXPECT_FALSE(isLegalUTF8(bytesOf(euro), 5));
    // The lead byte decides the length: "A" followed by a stray byte is a legal one-byte
    // sequence, but not a legal two-byte one.
    const std::string stray = "A\x80";
    EXPECT_FALSE(isLegalUTF8(bytesOf(stray), 2));
    EXPECT_TRUE(isLegalUTF8Sequence(bytesOf(stray), bytesOf(stray) + 2));
}

TEST(UTF8, ConversionResultsAndCursors)
{
    // The last two fields say how far each cursor moved. On failure the source cursor stays at the
    // start of the sequence that could not be converted, and the text before it has already been
    // written: "ab" plus a cut-off euro sign consumes 2 bytes and writes two characters. The mixed
    // case consumes 1 + 2 + 3 + 4 = 10 bytes for four code points.
    const struct {
        const char* label;
        std::string input;
        size_t targetRoom;
        ConversionFlags flags;
        ConversionResult result;
        size_t consumed;
        std::u32string written;
    } cases[] = {
        {"mixed", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", 8, strictConversion, conversionOK, 10,
         U"a\u00E9\u20AC\U0001F600"},
        {"empty", "", 4, strictConversion, conversionOK, 0, U""},
        {"truncated at end", "ab\xE2\x82", 8, strictConversion, sourceExhausted, 2, U"ab"},
        {"illegal in the middle", "a\x80" "b", 8, strictConversion, sourceIllegal, 1, U"a"},
        // 0xFF announces six bytes, more than are left.
        {"long lead near the end", "a\xFF" "b", 8, strictConversion, sourceExhausted, 1, U"a"},
        {"surrogate strict", "x\xED\xA0\x80", 8, strictConversion, sourceIllegal, 1, U"x"},
        {"surrogate lenient", "x\xED\xA0\x80", 8, lenientConversion, sourceIllegal, 1, U"x"},
        {"overlong lenient", "\xC0\xAF", 8, lenientConversion, sourceIllegal, 0, U""},
        {"target full", "ab\xC3\xA9", 2, strictConversion, targetExhausted, 2, U"ab"},
        {"no target room", "a", 0, strictConversion, targetExhausted, 0, U""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The extra element lies beyond the limit passed to the converter, so even the case with
        // no target room has an element to point at.
        std::u32string target(c.targetRoom + 1, U'\0');
        const UTF8* source = bytesOf(c.input);
        UTF32* cursor = &target[0];
        // Both cursors are passed by address and advanced by the call, so the start positions are
        // taken again from c.input and target when measuring.
        ConversionResult result =
            ConvertUTF8toUTF32(&source, bytesOf(c.input) + c.input.size(), &cursor, &target[0] + c.targetRoom, c.flags);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(static_cast<size_t>(source - bytesOf(c.input)), c.consumed);
        EXPECT_EQ(std::u32string(target.data(), static_cast<size_t>(cursor - target.data())), c.written);
    }
}

TEST(StringUtils, UTF8ToUTF32)
{
    const struct {
        const char* label;
        std::string input;
        bool ok;
        std::u32string output;
    } cases[] = {
        {"e acute", "\xC3\xA9", true, U"\u00E9"},
        {"empty", "", true, U""},
        {"ascii and emoji", "hi\xF0\x9F\x98\x80", true, U"hi\U0001F600"},
        {"encoded surrogate", "\xED\xA0\x80", false, U"untouched"},
        {"truncated", "ok\xE2\x82", false, U"untouched"},
        {"overlong slash", "\xC0\xAF", false, U"untouched"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The marker text shows that a failed conversion leaves the output alone, even where a
        // prefix such as "ok" was convertible. On success it must be replaced entirely, also by an
        // empty result.
        std::u32string out = U"untouched";
        EXPECT_EQ(StringUtils::UTF8ToUTF32(c.input, out), c.ok);
        EXPECT_EQ(out, c.output);
    }
}

TEST(StringUtils, UTF8LooseFixKeepsOnlyLegalSequences)
{
    // Dropping goes byte by byte, not by the length a lead announces: C3 announces two bytes, yet
    // the "A" after it survives. A cut-off sequence at the end disappears whole.
    const struct {
        const char* label;
        std::string input;
        std::string output;
    } cases[] = {
        {"stray byte", "a\xFF" "b", "ab"},
        {"truncated at end", "ok\xE2\x82", "ok"},
        {"legal last sequence kept", "a\xE2\x82\xAC", "a\xE2\x82\xAC"},
        {"single legal character", "\xC3\xA9", "\xC3\xA9"},
        {"surrogate dropped, rest kept", "\xED\xA0\x80z", "z"},
        {"overlong dropped", "\xC0\xAFx", "x"},
        {"lone continuations", "\x80\x80y", "y"},
        {"broken lead then ascii", "\xC3" "A", "A"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Existing text in the output must survive, as the function appends to it.
        std::string out = "prefix:";
        StringUtils::UTF8LooseFix(c.input, out);
        EXPECT_EQ(out, "prefix:" + c.output);
    }
}

TEST(StringUtils, FormatAndItsLimit)
{
    EXPECT_EQ(StringUtils::format("%d-%s-%.2f", 7, "x", 1.5), "7-x-1.50");
    EXPECT_EQ(StringUtils::format("%s", ""), "");
    const std::string huge(200000, 'q');
    // Text over the limit is cut short and still returned, so callers get no error for the lost
    // characters.
    EXPECT_EQ(StringUtils::format("%s", huge.c_str()).size(), 102399u);
}
