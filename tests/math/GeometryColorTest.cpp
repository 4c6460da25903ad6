// Size and Rect (edges, intersection, union), the colour types with their named
// constants, and the raw-array helpers of MathUtil.
#include <gtest/gtest.h>

#include "MathTestHelpers.h"

using namespace pellum2d;
using namespace pellum2d::testing;

// The inputs and the halved results are exact in float, so plain equality is enough here. Scaling
// returns a new value, 5 * 0.5 = 2.5 and 6 * 0.5 = 3, and assignment then carries that value over.
TEST(Size, ConstructSetScale)
{
    const Size empty;
    EXPECT_EQ(empty.width, 0.0f);
    EXPECT_EQ(empty.height, 0.0f);
    Size s(3, 4);
    s.setSize(5, 6);
    EXPECT_EQ(s.width, 5.0f);
    EXPECT_EQ(s.height, 6.0f);
    const Size scaled = s * 0.5f;
    EXPECT_EQ(scaled.width, 2.5f);
    EXPECT_EQ(scaled.height, 3.0f);
    Size assigned;
    assigned = scaled;
    EXPECT_EQ(assigned.width, 2.5f);
}

// The edges are derived from origin and size: x 1 plus width 3 gives a maximum of 4, and y 2 plus
// height 4 gives 6. A negative origin follows the same sum, so -2 + 20 gives 18.
TEST(Rect, ConstructAndEdges)
{
    const Rect empty;
    EXPECT_EQ(empty.origin.x + empty.origin.y + empty.size.width + empty.size.height, 0.0f);
    Rect r(1, 2, 3, 4);
    EXPECT_EQ(r.getMinX(), 1.0f);
    EXPECT_EQ(r.getMaxX(), 4.0f);
    EXPECT_EQ(r.getMinY(), 2.0f);
    EXPECT_EQ(r.getMaxY(), 6.0f);
    r.setRect(-1, -2, 10, 20);
    EXPECT_EQ(r.getMinX(), -1.0f);
    EXPECT_EQ(r.getMaxY(), 18.0f);
    const Rect copy(r);
    EXPECT_EQ(copy.size.width, 10.0f);
}

// The range is closed at both ends, so all the corners listed as inside count, while 10.001 or
// -0.001 on one axis is enough to put a point outside.
TEST(Rect, ContainsPointIncludesEdges)
{
    const Rect r(0, 0, 10, 10);
    const struct {
        Vec2 point;
        bool inside;
    } cases[] = {
        {Vec2(10, 10), true},     {Vec2(0, 0), true},      {Vec2(0, 10), true},   {Vec2(5, 5), true},
        {Vec2(10.001f, 5), false}, {Vec2(-0.001f, 5), false}, {Vec2(5, 10.5f), false}, {Vec2(5, -1), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "(" << c.point.x << ", " << c.point.y << ")");
        EXPECT_EQ(r.containsPoint(c.point), c.inside);
    }
}

// The names take y as pointing up. The rect at y -5 with height 5 ends exactly at 0 and still
// touches, while the one at y -6 ends at -1 and misses.
TEST(Rect, IntersectsRectTouchingEdgesCount)
{
    const Rect r(0, 0, 10, 10);
    const struct {
        const char* name;
        Rect other;
        bool intersects;
    } cases[] = {
        {"corner touch", Rect(10, 10, 5, 5), true},
        {"edge touch right", Rect(10, 0, 5, 5), true},
        {"edge touch below", Rect(0, -5, 5, 5), true},
        {"overlap", Rect(5, 5, 10, 10), true},
        {"inside", Rect(2, 2, 1, 1), true},
        {"around", Rect(-5, -5, 30, 30), true},
        {"right", Rect(10.5f, 0, 5, 5), false},
        {"left", Rect(-6, 0, 5, 5), false},
        {"above", Rect(0, 11, 5, 5), false},
        {"below", Rect(0, -6, 5, 5), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(r.intersectsRect(c.other), c.intersects);
        // The relation has to be symmetric, so each pair is also asked the other way round;
        // "inside" and "around" depend on which rect does the asking.
        EXPECT_EQ(c.other.intersectsRect(r), c.intersects);
    }
}

// The union spans the smaller minimum to the larger maximum on each axis. For "disjoint", x runs
// from -3 to 1 and y from 0 to 6, which gives a size of 4 by 6 including the gap between the two
// rects. A rect of zero size still stretches the result to its origin.
TEST(Rect, MergeGivesTheUnion)
{
    const struct {
        const char* name;
        Rect a, b, expected;
    } cases[] = {
        {"overlapping", Rect(0, 0, 10, 10), Rect(5, 5, 10, 10), Rect(0, 0, 15, 15)},
        {"inside", Rect(0, 0, 10, 10), Rect(2, 2, 1, 1), Rect(0, 0, 10, 10)},
        {"disjoint", Rect(0, 0, 1, 1), Rect(-3, 4, 2, 2), Rect(-3, 0, 4, 6)},
        {"empty counts as its point", Rect(0, 0, 10, 10), Rect(-5, 20, 0, 0), Rect(-5, 0, 15, 20)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Merging changes the rect it is called on, so it works on a copy of the table entry.
        Rect r = c.a;
        r.merge(c.b);
        EXPECT_FLOAT_EQ(r.origin.x, c.expected.origin.x);
        EXPECT_FLOAT_EQ(r.origin.y, c.expected.origin.y);
        EXPECT_FLOAT_EQ(r.size.width, c.expected.size.width);
        EXPECT_FLOAT_EQ(r.size.height, c.expected.size.height);
    }
}

TEST(Color, Constants)
{
    // The constants are held by reference, so the table compares the static objects themselves.
    // Bytes and floats have separate expected values because they are not always conversions of
    // each other: ORANGE has 127 beside 0.5, but 127 / 255 is about 0.498, and GRAY has 166 beside
    // 0.65, but 166 / 255 is about 0.651.
    struct Expected {
        const char* name;
        const Color3B& c3b;
        const Color4B& c4b;
        const Color4F& c4f;
        int r, g, b;
        float fr, fg, fb;
    };
    const Expected cases[] = {
        {"WHITE", Color3B::WHITE, Color4B::WHITE, Color4F::WHITE, 255, 255, 255, 1, 1, 1},
        {"YELLOW", Color3B::YELLOW, Color4B::YELLOW, Color4F::YELLOW, 255, 255, 0, 1, 1, 0},
        {"GREEN", Color3B::GREEN, Color4B::GREEN, Color4F::GREEN, 0, 255, 0, 0, 1, 0},
        {"BLUE", Color3B::BLUE, Color4B::BLUE, Color4F::BLUE, 0, 0, 255, 0, 0, 1},
        {"RED", Color3B::RED, Color4B::RED, Color4F::RED, 255, 0, 0, 1, 0, 0},
        {"MAGENTA", Color3B::MAGENTA, Color4B::MAGENTA, Color4F::MAGENTA, 255, 0, 255, 1, 0, 1},
        {"BLACK", Color3B::BLACK, Color4B::BLACK, Color4F::BLACK, 0, 0, 0, 0, 0, 0},
        {"ORANGE", Color3B::ORANGE, Color4B::ORANGE, Color4F::ORANGE, 255, 127, 0, 1, 0.5f, 0},
        {"GRAY", Color3B::GRAY, Color4B::GRAY, Color4F::GRAY, 166, 166, 166, 0.65f, 0.65f, 0.65f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.c3b.r, c.r);
        EXPECT_EQ(c.c3b.g, c.g);
        EXPECT_EQ(c.c3b.b, c.b);
        EXPECT_EQ(c.c4b.r, c.r);
        EXPECT_EQ(c.c4b.g, c.g);
        EXPECT_EQ(c.c4b.b, c.b);
        // Alpha has no column in the table because each named colour is opaque, BLACK included.
        // That sets BLACK apart from a default-constructed colour, whose alpha is 0.
        EXPECT_EQ(c.c4b.a, 255);
        EXPECT_FLOAT_EQ(c.c4f.r, c.fr);
        EXPECT_FLOAT_EQ(c.c4f.g, c.fg);
        EXPECT_FLOAT_EQ(c.c4f.b, c.fb);
        EXPECT_FLOAT_EQ(c.c4f.a, 1.0f);
    }
    EXPECT_EQ(Color3F::BLACK.r + Color3F::BLACK.g + Color3F::BLACK.b, 0.0f);
}

TEST(Color, ConstructionAndComparison)
{
    const Color4B b4;
    EXPECT_EQ(b4.r + b4.g + b4.b + b4.a, 0);
    const Color4F f4;
    EXPECT_EQ(f4.r + f4.g + f4.b + f4.a, 0.0f);
    const Color3F f3(0.1f, 0.2f, 0.3f);
    EXPECT_EQ(f3.g, 0.2f);

    // Conversion from bytes divides each channel by 255, so 51 becomes 0.2 and 128 becomes about
    // 0.502, not exactly one half.
    const Color4F fromBytes(Color4B(255, 0, 51, 128));
    EXPECT_FLOAT_EQ(fromBytes.r, 1.0f);
    EXPECT_FLOAT_EQ(fromBytes.g, 0.0f);
    EXPECT_FLOAT_EQ(fromBytes.b, 0.2f);
    EXPECT_FLOAT_EQ(fromBytes.a, 128.0f / 255.0f);
    // The channels of these two colours are just 0 and 255, which convert to exactly 0 and 1, so
    // exact comparison with the float constants holds.
    EXPECT_TRUE(Color4F(Color4B::BLACK) == Color4F::BLACK);
    EXPECT_FALSE(Color4F(Color4B::WHITE) != Color4F::WHITE);

    // One channel differs in each of the four lines that expect inequality, so a comparison that
    // skipped a channel, alpha included, would fail on its line.
    const Color4F base(0.1f, 0.2f, 0.3f, 0.4f);
    EXPECT_FALSE(base != Color4F(0.1f, 0.2f, 0.3f, 0.4f));
    EXPECT_TRUE(base != Color4F(0.0f, 0.2f, 0.3f, 0.4f));
    EXPECT_TRUE(base != Color4F(0.1f, 0.0f, 0.3f, 0.4f));
    EXPECT_TRUE(base != Color4F(0.1f, 0.2f, 0.0f, 0.4f));
    EXPECT_TRUE(base != Color4F(0.1f, 0.2f, 0.3f, 0.0f));
}

// The result is a + (b - a) * t: 2 + 8 * 0.25 gives 4. The factor is not clamped to 0..1, so t = 2
// gives 2 + 8 * 2 = 18.
TEST(MathUtil, Lerp)
{
    EXPECT_FLOAT_EQ(MathUtil::lerp(2, 10, 0), 2.0f);
    EXPECT_FLOAT_EQ(MathUtil::lerp(2, 10, 1), 10.0f);
    EXPECT_FLOAT_EQ(MathUtil::lerp(2, 10, 0.25f), 4.0f);
    EXPECT_FLOAT_EQ(MathUtil::lerp(2, 10, 2), 18.0f); // extrapolates
}

TEST(MathUtil, ScalarMatrixAndVec4Transform)
{
    float m[16];
    for (int i = 0; i < 16; ++i) m[i] = static_cast<float>(i + 1);
    float dst[16];
    MathUtil::multiplyMatrix(m, -2.0f, dst);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(dst[i], -2.0f * (i + 1));
    // Source and destination are the same array here, so scaling in place has to work: the last
    // element goes from 16 to 8.
    MathUtil::multiplyMatrix(m, 0.5f, m);
    EXPECT_EQ(m[15], 8.0f);

    Mat4 t;
    Mat4::createTranslation(Vec3(5, 6, 7), &t);
    // The 42 is a marker that shows whether the fourth float gets touched. The other three are the
    // point plus the translation, 1 + 5, 2 + 6 and 3 + 7, which counts because w is 1.
    float out[4] = {0, 0, 0, 42};
    MathUtil::transformVec4(t.m, 1, 2, 3, 1, out);
    EXPECT_EQ(out[0], 6.0f);
    EXPECT_EQ(out[1], 8.0f);
    EXPECT_EQ(out[2], 10.0f);
    EXPECT_EQ(out[3], 42.0f); // only three floats are written
}

// The expected values fit seed ^= value + 0x9e3779b9 + (seed << 6) + (seed >> 2). With seed 0 just
// the sum is left, so 42 gives 0x9e3779e3; the row with all bits set also needs the sum to wrap at
// 64 bits. Changing the formula changes every hash built on it.
TEST(MathUtil, CombineHash)
{
    // Reference values computed independently with 64-bit wrap-around arithmetic.
    const struct {
        std::uint64_t seed, value, expected;
    } cases[] = {
        {0, 0, 0x9e3779b9ULL},
        {0, 42, 0x9e3779e3ULL},
        {0xFFFFFFFFFFFFFFFFULL, 0xFFFFFFFFFFFFFFFFULL, 0xbfffffff61c88688ULL},
    };
    for (const auto& c : cases) {
        std::uint64_t seed = c.seed;
        MathUtil::combineHash(seed, c.value);
        EXPECT_EQ(seed, c.expected);
    }
    // The second call starts from the result of the first, 0x9e378bed, so this is the case that
    // depends on the shifted seed terms with an ordinary nonzero seed.
    std::uint64_t chained = 0;
    MathUtil::combineHash(chained, 0x1234);
    MathUtil::combineHash(chained, 0xdeadbeef);
    EXPECT_EQ(chained, 0x29ac619d0eULL);

    // The seed is updated through the argument, and a non-const reference does not convert between
    // integer types. Where std::size_t and std::uint64_t are distinct types, this call checks that
    // both are accepted.
    std::size_t asSizeT = 0; // callers hash with std::size_t seeds
    MathUtil::combineHash(asSizeT, 42);
    EXPECT_EQ(asSizeT, 0x9e3779e3ULL);
}
