// Lengths in UTF-16 code units, and cuts at the start of the character holding a unit.
#include <gtest/gtest.h>

#include "widgets/ComposedCharacters.h"

using namespace pellum2d;

TEST(ComposedCharacters, CountsUTF16Units)
{
    EXPECT_EQ(utf16Length(""), 0u);
    EXPECT_EQ(utf16Length("abc"), 3u);
    EXPECT_EQ(utf16Length("\xc3\xa9"), 1u);                 // é
    EXPECT_EQ(utf16Length("\xe4\xb8\xad"), 1u);             // 中
    EXPECT_EQ(utf16Length("\xf0\x9f\x98\x80"), 2u);         // 😀, a surrogate pair
}

TEST(ComposedCharacters, CutsBeforeTheCharacterHoldingTheUnit)
{
    const struct { const char* text; size_t index; const char* kept; } cases[] = {
        {"abcdef", 4, "abcd"},
        {"abc", 3, "abc"},                                      // past the end: everything
        {"a\xf0\x9f\x98\x80" "b", 1, "a"},                      // the pair's first half
        {"a\xf0\x9f\x98\x80" "b", 2, "a"},                      // its second half
        {"a\xf0\x9f\x98\x80" "b", 3, "a\xf0\x9f\x98\x80"},
        {"ae\xcc\x81" "b", 2, "a"},                              // e and its combining accent
        {"ae\xcc\x81" "b", 3, "ae\xcc\x81"},
        // A family emoji joined by zero-width joiners is one character.
        {"x\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7", 4, "x"},
        // Two regional indicators make one flag.
        {"\xf0\x9f\x87\xab\xf0\x9f\x87\xb7" "z", 2, ""},
        {"\xf0\x9f\x87\xab\xf0\x9f\x87\xb7" "z", 4, "\xf0\x9f\x87\xab\xf0\x9f\x87\xb7"},
        // A line break is CR LF together.
        {"a\r\nb", 2, "a"},
    };
    for (const auto& c : cases) {
        const std::string text = c.text;
        EXPECT_EQ(text.substr(0, composedSequenceStart(text, c.index)), c.kept) << c.text << " @" << c.index;
    }
}
