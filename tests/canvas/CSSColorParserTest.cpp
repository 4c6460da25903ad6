// CSS colour strings: keywords, hex, rgb(a), hsl(a), and the fallback to opaque black.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "canvas/CSSColorParser.h"

namespace {

using CSSColorParser::Color;

void PrintTo(const Color& c, std::ostream* os) {
    *os << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ", " << c.a << ")";
}

TEST(CSSColorParser, ParsesEveryNotation) {
    // Rejected strings are expected to give this value, so no accepted string below has opaque
    // black as its own colour; such a case could not be told from a rejection.
    const Color black(0, 0, 0, 1.0f);
    struct Case {
        const char* css;
        Color color;
    };
    // Three-digit hex doubles each digit: A becomes AA, or 170. Channels clamp to 0..255 and
    // percentages scale to 255 with rounding, so 300, -5 and 50% give 255, 0 and 128 (from 127.5).
    // A hue of -240 wraps round to 120, green.
    const Case cases[] = {
        {"red", {255, 0, 0, 1.0f}},
        {"RED", {255, 0, 0, 1.0f}},
        {"  Red  ", {255, 0, 0, 1.0f}},
        {"transparent", {0, 0, 0, 0.0f}},
        {"lightgoldenrodyellow", {250, 250, 210, 1.0f}},
        {"rebeccapurple", black},  // not a Level 3 keyword
        {"#ABC", {170, 187, 204, 1.0f}},
        {"#abc", {170, 187, 204, 1.0f}},
        {"#102030", {16, 32, 48, 1.0f}},
        {"#abcd", black},
        {"#abcde", black},
        {"#-12", black},
        // The hex reader stops at the first non-digit: "1g2" reads as 1.
        {"#1g2", {0, 0, 17, 1.0f}},
        {"rgb(300,-5,50%)", {255, 0, 128, 1.0f}},
        {"rgb( 1 , 2 , 3 )", {1, 2, 3, 1.0f}},
        {"rgba(255,0,0,0.5)", {255, 0, 0, 0.5f}},
        {"rgba(255,0,0,2)", {255, 0, 0, 1.0f}},
        {"rgba(255,0,0,-1)", {255, 0, 0, 0.0f}},
        {"rgba(255,0,0)", black},
        {"rgb(255,0,0,)", {255, 0, 0, 1.0f}},
        {"rgb(255,0,0,0)", black},
        {"hsl(120,100%,50%)", {0, 255, 0, 1.0f}},
        {"hsl(-240,100%,50%)", {0, 255, 0, 1.0f}},
        {"hsl(0,100%,50%)", {255, 0, 0, 1.0f}},
        {"hsl(240,100%,25%)", {0, 0, 128, 1.0f}},
        {"hsl(0,0%,100%)", {255, 255, 255, 1.0f}},
        {"hsla(0,100%,50%,50%)", {255, 0, 0, 0.5f}},
        {"hsla(0,100%,50%)", black},
        // Hues far beyond one turn still end (and give some colour).
        {"hsl(1e30,100%,50%)", {255, 0, 0, 1.0f}},
        {"hsl(inf,100%,50%)", {255, 0, 0, 1.0f}},
        {"rgb(1,2,3", black},
        {"rgb(1,2,3)x", black},
        {"cmyk(1,2,3,4)", black},
        {"", black},
        {"12", black},
    };
    // A failed case does not end the loop, and the quoted string in the message tells which one it
    // was, blanks included.
    for (const Case& c : cases) {
        EXPECT_EQ(CSSColorParser::parse(c.css), c.color) << '"' << c.css << '"';
    }
}

TEST(CSSColorParser, KeywordTableHasTheLevelThreeColoursAndTransparentFirst) {
    const auto& table = CSSColorParser::namedColors;
    // Fatal on a mismatch, since the lines below index the table. 148 is transparent plus the 147
    // Level 3 names.
    ASSERT_EQ(table.size(), 148u);
    EXPECT_STREQ(table[0].name, "transparent");
    // Starts at 2 because transparent stands outside the alphabetical order: the first pair
    // compared is entries 1 and 2. The strict less-than also rules out duplicate names.
    for (size_t i = 2; i < table.size(); ++i) {
        EXPECT_LT(std::strcmp(table[i - 1].name, table[i].name), 0) << table[i].name;
        EXPECT_EQ(table[i].color.a, 1.0f);
    }
}

TEST(CSSColorParser, BuildingBlocks) {
    EXPECT_EQ(CSSColorParser::parse_css_int("50%"), 128);
    EXPECT_EQ(CSSColorParser::parse_css_int("-5"), 0);
    EXPECT_EQ(CSSColorParser::parse_css_int("999"), 255);
    EXPECT_EQ(CSSColorParser::parse_css_int("abc"), 0);
    // NaN compares false with both ends of a range, so a plain clamp would let it through; the
    // result has to be 0 all the same.
    EXPECT_EQ(CSSColorParser::parse_css_int("nan%"), 0);
    EXPECT_FLOAT_EQ(CSSColorParser::parse_css_float("25%"), 0.25f);
    EXPECT_FLOAT_EQ(CSSColorParser::parse_css_float("3"), 1.0f);
    EXPECT_FLOAT_EQ(CSSColorParser::css_hue_to_rgb(0.0f, 1.0f, 0.5f), 1.0f);
    // A hue of 1.5 lies one turn past 0.5 and gives the same channel.
    EXPECT_FLOAT_EQ(CSSColorParser::css_hue_to_rgb(0.0f, 1.0f, 1.5f), 1.0f);

    using V = std::vector<std::string>;
    EXPECT_EQ(CSSColorParser::split("", ','), V{});
    // The empty piece after a final separator is dropped, while one between separators is kept.
    // This is how "rgb(255,0,0,)" still counts three arguments.
    EXPECT_EQ(CSSColorParser::split("1,2,", ','), (V{"1", "2"}));
    EXPECT_EQ(CSSColorParser::split("1,,2", ','), (V{"1", "", "2"}));
    EXPECT_EQ(CSSColorParser::split(",", ','), V{""});
}

} // namespace
