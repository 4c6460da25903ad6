// Byte and float colours (RGB and RGBA) with the engine's named colour constants.
#pragma once

#include <cstdint>

namespace pellum2d {

// The members' order is their order in memory, and there is no padding, so an array of n colours
// takes 3 * n bytes.
struct Color3B {
    std::uint8_t r;
    std::uint8_t g;
    std::uint8_t b;

    constexpr Color3B() : r(0), g(0), b(0) {}
    constexpr Color3B(std::uint8_t rr, std::uint8_t gg, std::uint8_t bb) : r(rr), g(gg), b(bb) {}

    // Only declared here, because the type is still incomplete inside its own body; each constant
    // needs one definition in a source file.
    static const Color3B WHITE;
    static const Color3B YELLOW;
    static const Color3B GREEN;
    static const Color3B BLUE;
    static const Color3B RED;
    static const Color3B MAGENTA;
    static const Color3B BLACK;
    static const Color3B ORANGE;
    static const Color3B GRAY;
};

struct Color4B {
    std::uint8_t r;
    std::uint8_t g;
    std::uint8_t b;
    std::uint8_t a;

    // Alpha starts at 0 as well, so a default colour is fully transparent black, not opaque black.
    constexpr Color4B() : r(0), g(0), b(0), a(0) {}
    constexpr Color4B(std::uint8_t rr, std::uint8_t gg, std::uint8_t bb, std::uint8_t aa)
        : r(rr), g(gg), b(bb), a(aa) {}

    static const Color4B WHITE;
    static const Color4B YELLOW;
    static const Color4B GREEN;
    static const Color4B BLUE;
    static const Color4B RED;
    static const Color4B MAGENTA;
    static const Color4B BLACK;
    static const Color4B ORANGE;
    static const Color4B GRAY;
};

struct Color3F {
    float r;
    float g;
    float b;

    constexpr Color3F() : r(0.0f), g(0.0f), b(0.0f) {}
    // Components are stored as given, without clamping to 0..1.
    constexpr Color3F(float rr, float gg, float bb) : r(rr), g(gg), b(bb) {}

    static const Color3F BLACK;
};

// The constructor from Color4B is not explicit, so a byte colour converts silently wherever a
// Color4F is expected, also on the right of ==. A byte of 51 becomes 0.2.
struct Color4F {
    float r;
    float g;
    float b;
    float a;

    constexpr Color4F() : r(0.0f), g(0.0f), b(0.0f), a(0.0f) {}
    constexpr Color4F(float rr, float gg, float bb, float aa) : r(rr), g(gg), b(bb), a(aa) {}
    // Each byte divided by 255.
    Color4F(const Color4B& color);

    bool operator==(const Color4F& other) const;
    // True when any component differs.
    bool operator!=(const Color4F& other) const;

    static const Color4F WHITE;
    static const Color4F YELLOW;
    static const Color4F GREEN;
    static const Color4F BLUE;
    static const Color4F RED;
    static const Color4F MAGENTA;
    static const Color4F BLACK;
    static const Color4F ORANGE;
    static const Color4F GRAY;
};

// Script-shared records copy colours byte for byte.
static_assert(sizeof(Color3B) == 3, "Color3B must be three packed bytes");
// Adding a member or a virtual function to one of these types would change its size and stop the
// build here.
static_assert(sizeof(Color4B) == 4, "Color4B must be four packed bytes");
static_assert(sizeof(Color4F) == 16, "Color4F must be four packed floats");

} // namespace pellum2d
