// CSS Color Module Level 3 parsing for the canvas styles: keyword table, hex notation and the
// rgb/rgba/hsl/hsla functions, with every channel clamped.
#include "CSSColorParser.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

namespace CSSColorParser {

// Turns a CSS colour string into byte channels and a float alpha, with opaque black for what
// matches no form. parse drops spaces and lowercases ASCII, then tries this table, hex notation
// and the functional forms in that order; split cuts the arguments apart. RGB arguments go through
// parse_css_int, while HSL ones become a hue in turns plus two fractions, which hslToColor blends
// by calling css_hue_to_rgb once per channel. The table is searched from the front by exact
// comparison, so an entry is found only if its name is lowercase and has no spaces.
const std::vector<NamedColor> namedColors = {
    {"transparent", {0, 0, 0, 0.0f}},
    {"aliceblue", {240, 248, 255, 1.0f}},
    {"antiquewhite", {250, 235, 215, 1.0f}},
    {"aqua", {0, 255, 255, 1.0f}},
    {"aquamarine", {127, 255, 212, 1.0f}},
    {"azure", {240, 255, 255, 1.0f}},
    {"beige", {245, 245, 220, 1.0f}},
    {"bisque", {255, 228, 196, 1.0f}},
    {"black", {0, 0, 0, 1.0f}},
    {"blanchedalmond", {255, 235, 205, 1.0f}},
    {"blue", {0, 0, 255, 1.0f}},
    {"blueviolet", {138, 43, 226, 1.0f}},
    {"brown", {165, 42, 42, 1.0f}},
    {"burlywood", {222, 184, 135, 1.0f}},
    {"cadetblue", {95, 158, 160, 1.0f}},
    {"chartreuse", {127, 255, 0, 1.0f}},
    {"chocolate", {210, 105, 30, 1.0f}},
    {"coral", {255, 127, 80, 1.0f}},
    {"cornflowerblue", {100, 149, 237, 1.0f}},
    {"cornsilk", {255, 248, 220, 1.0f}},
    {"crimson", {220, 20, 60, 1.0f}},
    {"cyan", {0, 255, 255, 1.0f}},
    {"darkblue", {0, 0, 139, 1.0f}},
    {"darkcyan", {0, 139, 139, 1.0f}},
    {"darkgoldenrod", {184, 134, 11, 1.0f}},
    {"darkgray", {169, 169, 169, 1.0f}},
    {"darkgreen", {0, 100, 0, 1.0f}},
    {"darkgrey", {169, 169, 169, 1.0f}},
    {"darkkhaki", {189, 183, 107, 1.0f}},
    {"darkmagenta", {139, 0, 139, 1.0f}},
    {"darkolivegreen", {85, 107, 47, 1.0f}},
    {"darkorange", {255, 140, 0, 1.0f}},
    {"darkorchid", {153, 50, 204, 1.0f}},
    {"darkred", {139, 0, 0, 1.0f}},
    {"darksalmon", {233, 150, 122, 1.0f}},
    {"darkseagreen", {143, 188, 143, 1.0f}},
    {"darkslateblue", {72, 61, 139, 1.0f}},
    {"darkslategray", {47, 79, 79, 1.0f}},
    {"darkslategrey", {47, 79, 79, 1.0f}},
    {"darkturquoise", {0, 206, 209, 1.0f}},
    {"darkviolet", {148, 0, 211, 1.0f}},
    {"deeppink", {255, 20, 147, 1.0f}},
    {"deepskyblue", {0, 191, 255, 1.0f}},
    {"dimgray", {105, 105, 105, 1.0f}},
    {"dimgrey", {105, 105, 105, 1.0f}},
    {"dodgerblue", {30, 144, 255, 1.0f}},
    {"firebrick", {178, 34, 34, 1.0f}},
    {"floralwhite", {255, 250, 240, 1.0f}},
    {"forestgreen", {34, 139, 34, 1.0f}},
    {"fuchsia", {255, 0, 255, 1.0f}},
    {"gainsboro", {220, 220, 220, 1.0f}},
    {"ghostwhite", {248, 248, 255, 1.0f}},
    {"gold", {255, 215, 0, 1.0f}},
    {"goldenrod", {218, 165, 32, 1.0f}},
    {"gray", {128, 128, 128, 1.0f}},
    {"green", {0, 128, 0, 1.0f}},
    {"greenyellow", {173, 255, 47, 1.0f}},
    {"grey", {128, 128, 128, 1.0f}},
    {"honeydew", {240, 255, 240, 1.0f}},
    {"hotpink", {255, 105, 180, 1.0f}},
    {"indianred", {205, 92, 92, 1.0f}},
    {"indigo", {75, 0, 130, 1.0f}},
    {"ivory", {255, 255, 240, 1.0f}},
    {"khaki", {240, 230, 140, 1.0f}},
    {"lavender", {230, 230, 250, 1.0f}},
    {"lavenderblush", {255, 240, 245, 1.0f}},
    {"lawngreen", {124, 252, 0, 1.0f}},
    {"lemonchiffon", {255, 250, 205, 1.0f}},
    {"lightblue", {173, 216, 230, 1.0f}},
    {"lightcoral", {240, 128, 128, 1.0f}},
    {"lightcyan", {224, 255, 255, 1.0f}},
    {"lightgoldenrodyellow", {250, 250, 210, 1.0f}},
    {"lightgray", {211, 211, 211, 1.0f}},
    {"lightgreen", {144, 238, 144, 1.0f}},
    {"lightgrey", {211, 211, 211, 1.0f}},
    {"lightpink", {255, 182, 193, 1.0f}},
    {"lightsalmon", {255, 160, 122, 1.0f}},
    {"lightseagreen", {32, 178, 170, 1.0f}},
    {"lightskyblue", {135, 206, 250, 1.0f}},
    {"lightslategray", {119, 136, 153, 1.0f}},
    {"lightslategrey", {119, 136, 153, 1.0f}},
    {"lightsteelblue", {176, 196, 222, 1.0f}},
    {"lightyellow", {255, 255, 224, 1.0f}},
    {"lime", {0, 255, 0, 1.0f}},
    {"limegreen", {50, 205, 50, 1.0f}},
    {"linen", {250, 240, 230, 1.0f}},
    {"magenta", {255, 0, 255, 1.0f}},
    {"maroon", {128, 0, 0, 1.0f}},
    {"mediumaquamarine", {102, 205, 170, 1.0f}},
    {"mediumblue", {0, 0, 205, 1.0f}},
    {"mediumorchid", {186, 85, 211, 1.0f}},
    {"mediumpurple", {147, 112, 219, 1.0f}},
    {"mediumseagreen", {60, 179, 113, 1.0f}},
    {"mediumslateblue", {123, 104, 238, 1.0f}},
    {"mediumspringgreen", {0, 250, 154, 1.0f}},
    {"mediumturquoise", {72, 209, 204, 1.0f}},
    {"mediumvioletred", {199, 21, 133, 1.0f}},
    {"midnightblue", {25, 25, 112, 1.0f}},
    {"mintcream", {245, 255, 250, 1.0f}},
    {"mistyrose", {255, 228, 225, 1.0f}},
    {"moccasin", {255, 228, 181, 1.0f}},
    {"navajowhite", {255, 222, 173, 1.0f}},
    {"navy", {0, 0, 128, 1.0f}},
    {"oldlace", {253, 245, 230, 1.0f}},
    {"olive", {128, 128, 0, 1.0f}},
    {"olivedrab", {107, 142, 35, 1.0f}},
    {"orange", {255, 165, 0, 1.0f}},
    {"orangered", {255, 69, 0, 1.0f}},
    {"orchid", {218, 112, 214, 1.0f}},
    {"palegoldenrod", {238, 232, 170, 1.0f}},
    {"palegreen", {152, 251, 152, 1.0f}},
    {"paleturquoise", {175, 238, 238, 1.0f}},
    {"palevioletred", {219, 112, 147, 1.0f}},
    {"papayawhip", {255, 239, 213, 1.0f}},
    {"peachpuff", {255, 218, 185, 1.0f}},
    {"peru", {205, 133, 63, 1.0f}},
    {"pink", {255, 192, 203, 1.0f}},
    {"plum", {221, 160, 221, 1.0f}},
    {"powderblue", {176, 224, 230, 1.0f}},
    {"purple", {128, 0, 128, 1.0f}},
    {"red", {255, 0, 0, 1.0f}},
    {"rosybrown", {188, 143, 143, 1.0f}},
    {"royalblue", {65, 105, 225, 1.0f}},
    {"saddlebrown", {139, 69, 19, 1.0f}},
    {"salmon", {250, 128, 114, 1.0f}},
    {"sandybrown", {244, 164, 96, 1.0f}},
    {"seagreen", {46, 139, 87, 1.0f}},
    {"seashell", {255, 245, 238, 1.0f}},
    {"sienna", {160, 82, 45, 1.0f}},
    {"silver", {192, 192, 192, 1.0f}},
    {"skyblue", {135, 206, 235, 1.0f}},
    {"slateblue", {106, 90, 205, 1.0f}},
    {"slategray", {112, 128, 144, 1.0f}},
    {"slategrey", {112, 128, 144, 1.0f}},
    {"snow", {255, 250, 250, 1.0f}},
    {"springgreen", {0, 255, 127, 1.0f}},
    {"steelblue", {70, 130, 180, 1.0f}},
    {"tan", {210, 180, 140, 1.0f}},
    {"teal", {0, 128, 128, 1.0f}},
    {"thistle", {216, 191, 216, 1.0f}},
    {"tomato", {255, 99, 71, 1.0f}},
    {"turquoise", {64, 224, 208, 1.0f}},
    {"violet", {238, 130, 238, 1.0f}},
    {"wheat", {245, 222, 179, 1.0f}},
    {"white", {255, 255, 255, 1.0f}},
    {"whitesmoke", {245, 245, 245, 1.0f}},
    {"yellow", {255, 255, 0, 1.0f}},
    {"yellowgreen", {154, 205, 50, 1.0f}},
};

namespace {

bool endsWithPercent(const std::string& s) {
    // The emptiness test must come first: back() on an empty string is undefined, and an argument
    // is empty for input such as rgb(1,,3).
    return !s.empty() && s.back() == '%';
}

// NaN gives the low end, so that no conversion below sees a value outside the range.
float clampFloat(float f, float lo, float hi) {
    // Negated because any comparison with NaN is false: a plain f < lo would let NaN through to
    // the integer casts, where converting it is undefined.
    if (!(f >= lo)) {
        return lo;
    }
    return f > hi ? hi : f;
}

// x * 255 rounded half away from zero, clamped to a byte.
uint8_t unitToByte(float x) {
    // The clamp has to precede the cast, since converting a float outside the byte range is
    // undefined. For example 0.5 gives 127.5, which rounds to 128.
    return static_cast<uint8_t>(clampFloat(std::round(x * 255.0f), 0.0f, 255.0f));
}

// Brings the hue into 0..1 by whole turns. Huge values are reduced first: adding or removing
// one turn at a time would never finish once a turn is below their precision.
float normalizeHue(float h) {
    // strtof accepts "inf" and "nan"; an infinite hue would never leave the loops below, so both
    // count as hue 0.
    if (!std::isfinite(h)) {
        return 0.0f;
    }
    if (std::fabs(h) > 1024.0f) {
        // fmod keeps the sign, so the result lies between -1 and 1 and a negative one still needs
        // the first loop.
        h = std::fmod(h, 1.0f);
    }
    while (h < 0.0f) {
        h += 1.0f;
    }
    // Exactly one turn stays 1.0 instead of becoming 0; css_hue_to_rgb yields the same channels
    // for both.
    while (h > 1.0f) {
        h -= 1.0f;
    }
    return h;
}

// Needs at least three params, which parse has checked. Hue is in degrees, and saturation and
// lightness are fractions or percentages. Traced for hsl(120,100%,50%): h is 1/3, m2 is 1 and m1
// is 0, so red samples 2/3 and gets 0, green samples 1/3 and gets 255, blue samples 0 and gets 0.
Color hslToColor(const std::vector<std::string>& params, float alpha) {
    float h = normalizeHue(std::strtof(params[0].c_str(), nullptr) / 360.0f);
    float s = parse_css_float(params[1]);
    float l = parse_css_float(params[2]);
    // m2 is the highest and m1 the lowest level a channel can take. With saturation 0 both equal
    // l, which makes every channel the same grey.
    float m2 = l <= 0.5f ? l * (s + 1.0f) : l + s - l * s;
    float m1 = l * 2.0f - m2;
    return Color(unitToByte(css_hue_to_rgb(m1, m2, h + 0.33333334f)), unitToByte(css_hue_to_rgb(m1, m2, h)),
                 unitToByte(css_hue_to_rgb(m1, m2, h - 0.33333334f)), alpha);
}

Color parseHex(const std::string& str) {
    const Color black(0, 0, 0, 1.0f);
    // The length counts the '#', so 4 means one digit per channel and 7 means two.
    if (str.size() == 4) {
        long long v = std::strtoll(str.substr(1).c_str(), nullptr, 16);
        // strtoll also reads a sign, so a negative value is possible here and must not reach the
        // masks.
        if (v < 0 || v > 0xfff) {
            return black;
        }
        // Multiplying by 17 repeats the digit, as 0xf * 17 is 0xff: #f80 becomes 255, 136, 0.
        return Color(static_cast<uint8_t>(((v & 0xf00) >> 8) * 17), static_cast<uint8_t>(((v & 0xf0) >> 4) * 17),
                     static_cast<uint8_t>((v & 0xf) * 17), 1.0f);
    }
    if (str.size() == 7) {
        long long v = std::strtoll(str.substr(1).c_str(), nullptr, 16);
        if (v < 0 || v > 0xffffff) {
            return black;
        }
        return Color(static_cast<uint8_t>((v & 0xff0000) >> 16), static_cast<uint8_t>((v & 0xff00) >> 8),
                     static_cast<uint8_t>(v & 0xff), 1.0f);
    }
    return black;
}

} // namespace

// Reads one rgb argument as a byte. "50%" is 127.5 and rounds to 128, "300" gives 255 and "-5"
// gives 0; text with no leading number reads as 0.
uint8_t parse_css_int(const std::string& str) {
    if (endsWithPercent(str)) {
        float f = std::strtof(str.c_str(), nullptr) / 100.0f * 255.0f;
        return static_cast<uint8_t>(clampFloat(std::round(f), 0.0f, 255.0f));
    }
    // Reading stops at the first non-digit, so "12.7" gives 12. Numbers too long for long long
    // saturate in strtoll and then clamp like any other.
    long long i = std::strtoll(str.c_str(), nullptr, 10);
    return static_cast<uint8_t>(i < 0 ? 0 : (i > 255 ? 255 : i));
}

float parse_css_float(const std::string& str) {
    float f = std::strtof(str.c_str(), nullptr);
    // The division must come before the clamp: "50%" is read as 50, which clamped first would end
    // up as 0.01 instead of 0.5.
    if (endsWithPercent(str)) {
        f /= 100.0f;
    }
    return clampFloat(f, 0.0f, 1.0f);
}

// Gives one channel's level at position h on the colour circle: it rises from m1 to m2 over the
// first sixth, holds m2 up to one half, falls back until two thirds and is m1 for the rest.
float css_hue_to_rgb(float m1, float m2, float h) {
    // One wrap is enough, because hslToColor passes a hue in 0..1 shifted by at most a third.
    if (h < 0.0f) {
        h += 1.0f;
    } else if (h > 1.0f) {
        h -= 1.0f;
    }
    if (h * 6.0f < 1.0f) {
        return m1 + (m2 - m1) * h * 6.0f;
    }
    if (h * 2.0f < 1.0f) {
        return m2;
    }
    if (h * 3.0f < 2.0f) {
        // The falling edge. For hsl(345,100%,50%) blue samples 0.625, so (0.6667 - 0.625) * 6 is
        // 0.25, which becomes byte 64.
        return m1 + (m2 - m1) * (0.6666667f - h) * 6.0f;
    }
    return m1;
}

std::vector<std::string> split(const std::string& s, char delim) {
    std::vector<std::string> fields;
    std::stringstream stream(s);
    std::string field;
    // Empty fields in the middle are kept, so "1,,3" gives three fields, but a delimiter at the
    // very end adds none and an empty string gives an empty list.
    while (std::getline(stream, field, delim)) {
        fields.push_back(field);
    }
    return fields;
}

Color parse(const std::string& css_str) {
    const Color black(0, 0, 0, 1.0f);
    std::string str;
    str.reserve(css_str.size());
    for (char c : css_str) {
        // Only the space character is dropped, wherever it stands; tabs and line breaks stay and
        // keep a keyword from matching.
        if (c == ' ') {
            continue;
        }
        str.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }

    for (const NamedColor& named : namedColors) {
        if (str == named.name) {
            return named.color;
        }
    }

    if (!str.empty() && str[0] == '#') {
        return parseHex(str);
    }

    size_t open = str.find('(');
    size_t close = str.find(')');
    // The first ')' must be the last character. That also puts '(' before it, so the length
    // computed for substr below cannot wrap around.
    if (open == std::string::npos || close == std::string::npos || close + 1 != str.size()) {
        return black;
    }
    const std::string name = str.substr(0, open);
    const std::vector<std::string> params = split(str.substr(open + 1, close - (open + 1)), ',');
    const bool withAlpha = name == "rgba" || name == "hsla";
    // This count is what makes the fixed indexes below and in hslToColor valid. An rgb with four
    // arguments or an rgba with three is black.
    if (params.size() != (withAlpha ? 4u : 3u)) {
        return black;
    }
    const float alpha = withAlpha ? parse_css_float(params[3]) : 1.0f;
    if (name == "rgba" || name == "rgb") {
        return Color(parse_css_int(params[0]), parse_css_int(params[1]), parse_css_int(params[2]), alpha);
    }
    if (name == "hsla" || name == "hsl") {
        return hslToColor(params, alpha);
    }
    // Reached by an unknown function name with three arguments, such as foo(1,2,3).
    return black;
}

} // namespace CSSColorParser
