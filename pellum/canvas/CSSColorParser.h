// CSS colour strings (keywords, #rgb / #rrggbb, rgb(a) and hsl(a)) to colour values, for the
// canvas fill and stroke styles. Parsing never fails: what cannot be read is opaque black.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace CSSColorParser {

struct Color {
    Color() = default;
    Color(uint8_t red, uint8_t green, uint8_t blue, float alpha) : r(red), g(green), b(blue), a(alpha) {}

    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    float a = 1.0f;
};

inline bool operator==(const Color& lhs, const Color& rhs) {
    return lhs.r == rhs.r && lhs.g == rhs.g && lhs.b == rhs.b && lhs.a == rhs.a;
}

struct NamedColor {
    const char* name;
    Color color;
};

// The extended colour keywords, "transparent" first, then alphabetical; never modified.
extern const std::vector<NamedColor> namedColors;

Color parse(const std::string& css_str);

uint8_t parse_css_int(const std::string& str);
float parse_css_float(const std::string& str);
float css_hue_to_rgb(float m1, float m2, float h);
std::vector<std::string> split(const std::string& s, char delim);

} // namespace CSSColorParser
