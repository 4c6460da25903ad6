// Glyph bitmaps, distance fields and kerning from a real font.
#include "text/PMFontFreeType.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "TextTestSupport.h"

namespace pellum2d {
namespace {

// Checks glyph bitmaps, distance fields, kerning and font loading against values worked out by
// hand or read from FreeType's own face. A font object must load before it gives glyphs or
// kerning; a failed load leaves it answering with null. Plain glyphs are copied out of the face's
// single glyph slot, which the next rendering overwrites, so a test that compares with the slot
// does so right after its own call. Distance field glyphs start from the same coverage and add a
// padding on each side that depends on the glyph's size.
struct PaddingCase {
    int w, h, padding, fieldW, fieldH;
};

TEST(FontFreeType, DistanceFieldPaddingAndSize)
{
    // The padding is a fifth of the longer side, cut to a whole number and at least 3, and is
    // added on both sides. For 21 x 50 that is 10, giving 21 + 20 = 41 by 50 + 20 = 70.
    const PaddingCase cases[] = {
        {10, 10, 3, 16, 16},  // 0.2 x 10 = 2 is raised to 3
        {40, 20, 8, 56, 36},
        {0, 0, 3, 6, 6},      // a blank glyph still gets a field
        {19, 4, 3, 25, 10},   // 3.8 -> 3
        {21, 50, 10, 41, 70},
    };
    for (const PaddingCase& c : cases) {
        // For the 0 x 0 case this is empty and data() may be null, so makeDistanceField must not
        // read from it.
        std::vector<uint8_t> coverage(static_cast<size_t>(c.w) * c.h, 255);
        int padding = -1;
        std::vector<uint8_t> field = FontFreeType::makeDistanceField(coverage.data(), c.w, c.h, &padding);
        EXPECT_EQ(padding, c.padding) << c.w << "x" << c.h;
        EXPECT_EQ(field.size(), static_cast<size_t>(c.fieldW) * c.fieldH) << c.w << "x" << c.h;
    }
}

TEST(FontFreeType, DistanceValuesOutsideEdgeInside)
{
    // A 40 x 20 block whose left column is half covered: the edge runs through that column.
    const int w = 40, h = 20;
    std::vector<uint8_t> coverage(w * h, 255);
    for (int r = 0; r < h; ++r) coverage[r * w] = 128;
    int p = 0;
    std::vector<uint8_t> field = FontFreeType::makeDistanceField(coverage.data(), w, h, &p);
    // The fixed coordinates below rely on this padding, 0.2 x 40 = 8, so a different value stops
    // the test here.
    ASSERT_EQ(p, 8);
    const int W = w + 2 * p;
    auto at = [&](int x, int y) { return static_cast<int>(field[y * W + x]); };

    // 8 or more pixels outside: 0 (the corners of the padding are over 11 pixels away).
    EXPECT_EQ(at(0, 0), 0);
    EXPECT_EQ(at(W - 1, 0), 0);
    EXPECT_EQ(at(0, 35), 0);
    // On the half-covered edge column: about 128.
    for (int y = p + 2; y < p + h - 2; ++y) {
        // Two rows are left out at each end because near the corners the top or bottom edge also
        // affects the distance.
        EXPECT_NEAR(at(p, y), 128, 4) << "row " << y;
    }
    // 8 or more pixels inside: 255.
    EXPECT_EQ(at(p + 20, p + 10), 255);
    // Twelve columns from the left edge and nine rows below the top row, so more than 8 pixels
    // from the nearest edge.
    EXPECT_EQ(at(p + 12, p + 9), 255);
    // Monotonic across the left edge: darker outside, brighter inside.
    for (int x = 1; x < p + 10; ++x) {
        // Equal neighbours are allowed because the values level off at 0 and 255.
        EXPECT_LE(at(x - 1, p + 10), at(x, p + 10)) << "column " << x;
    }
}

TEST(FontFreeType, LoadsSizesAndLineHeight)
{
    FontFreeType font(test::kSansFont, 32, nullptr);
    ASSERT_TRUE(font.loadFont());
    EXPECT_EQ(font.getEncoding(), FT_ENCODING_UNICODE);
    const FT_Size_Metrics& m = font.getFace()->size->metrics;
    // Metrics are in 1/64 pixel and the descender is negative. The difference is taken before the
    // shift: 1930 and -460 give 2390 >> 6 = 37, while shifting each first would give 30 + 8 = 38.
    EXPECT_EQ(font.getLineHeight(), static_cast<float>((m.ascender - m.descender) >> 6));
    EXPECT_GT(font.getLineHeight(), 32.0f);
}

TEST(FontFreeType, UnreadableFontsAndSizesAreRefused)
{
    // Capturing has to begin before the load that prints; GetCapturedStdout ends it.
    testing::internal::CaptureStdout();
    FontFreeType missing("/nonexistent/font.ttf", 20, nullptr);
    EXPECT_FALSE(missing.loadFont());
    EXPECT_NE(testing::internal::GetCapturedStdout().find("[error] failed to parse font /nonexistent/font.ttf"),
              std::string::npos);
    EXPECT_EQ(missing.getNormalGlyphBitmap('A'), nullptr);

    // NaN needs its own case because every ordered comparison with it is false, so a plain "size
    // <= 0" test lets it through.
    for (float size : {0.0f, -3.0f, 1e30f, NAN}) {
        FontFreeType font(test::kSansFont, size, nullptr);
        EXPECT_FALSE(font.loadFont()) << size;
    }
}

TEST(FontFreeType, PlainGlyphMatchesFreeTypeMetrics)
{
    FontFreeType font(test::kSansFont, 32, nullptr);
    ASSERT_TRUE(font.loadFont());
    std::shared_ptr<GlyphBitmap> g = font.getNormalGlyphBitmap('A');
    ASSERT_NE(g, nullptr);
    // Still holds 'A' because nothing has been rendered on this face since.
    const FT_GlyphSlot slot = font.getFace()->glyph;
    EXPECT_EQ(g->getWidth(), static_cast<int>(slot->bitmap.width));
    EXPECT_EQ(g->getHeight(), static_cast<int>(slot->bitmap.rows));
    EXPECT_EQ(g->getPadding(), 0);
    EXPECT_EQ(g->getPixelMode(), PixelMode::Alpha8);
    EXPECT_EQ(g->getPixels().size(), static_cast<size_t>(g->getWidth() * g->getHeight()));
    EXPECT_EQ(g->getRect().origin.x, static_cast<float>(slot->metrics.horiBearingX >> 6));
    // FreeType measures the bearing upwards from the baseline and the rectangle stores its
    // negative. Shifting comes before negating: 1500 gives -23, whereas shifting -1500 would give
    // -24.
    EXPECT_EQ(g->getRect().origin.y, static_cast<float>(-(slot->metrics.horiBearingY >> 6)));
    EXPECT_EQ(g->getRect().size.width, static_cast<float>(slot->metrics.width >> 6));
    EXPECT_EQ(g->getXAdvance(), static_cast<int>(slot->metrics.horiAdvance >> 6));
    // Rows come across with FreeType's pitch.
    for (int r = 0; r < g->getHeight(); ++r) {
        // FreeType's rows may be longer than the glyph is wide, while the copy is packed, so each
        // row is compared with its own stride.
        ASSERT_EQ(0, std::memcmp(g->getPixels().data() + r * g->getWidth(), slot->bitmap.buffer + r * slot->bitmap.pitch,
                                 g->getWidth()));
    }
}

TEST(FontFreeType, DistanceFieldGlyphWrapsTheCoverage)
{
    FontFreeType font(test::kSansFont, 32, nullptr);
    ASSERT_TRUE(font.loadFont());
    std::shared_ptr<GlyphBitmap> plain = font.getNormalGlyphBitmap('A');
    std::shared_ptr<GlyphBitmap> sdf = font.getGlyphBitmap('A', true);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(sdf, nullptr);
    const int p = FontFreeType::sdfPadding(plain->getWidth(), plain->getHeight());
    EXPECT_EQ(sdf->getPadding(), p);
    EXPECT_EQ(sdf->getWidth(), plain->getWidth() + 2 * p);
    EXPECT_EQ(sdf->getHeight(), plain->getHeight() + 2 * p);
    // The origin does not move although the rectangle grows by twice the padding; whoever places
    // the glyph has to allow for getPadding().
    EXPECT_EQ(sdf->getRect().origin.x, plain->getRect().origin.x);
    EXPECT_EQ(sdf->getRect().origin.y, plain->getRect().origin.y);
    EXPECT_EQ(sdf->getRect().size.width, plain->getRect().size.width + 2 * p);
    EXPECT_EQ(sdf->getRect().size.height, plain->getRect().size.height + 2 * p);
    EXPECT_EQ(sdf->getXAdvance(), plain->getXAdvance());
    // Fully covered pixels are inside the edge, empty ones outside.
    for (int y = 0; y < plain->getHeight(); ++y) {
        for (int x = 0; x < plain->getWidth(); ++x) {
            const int c = plain->getPixels()[y * plain->getWidth() + x];
            // The coverage pixel (x, y) sits at (x + p, y + p) in the field. Partly covered pixels
            // are not checked, since they lie on the edge itself.
            const int d = sdf->getPixels()[(y + p) * sdf->getWidth() + x + p];
            if (c == 255) ASSERT_GT(d, 128) << x << "," << y;
            if (c == 0) ASSERT_LT(d, 128) << x << "," << y;
        }
    }

    // A space has no coverage, so only the minimum padding of 3 per side remains: 6 x 6 bytes, all
    // outside.
    std::shared_ptr<GlyphBitmap> space = font.getSDFGlyphBitmap(' ');
    ASSERT_NE(space, nullptr);
    EXPECT_EQ(space->getWidth(), 6);
    EXPECT_EQ(space->getHeight(), 6);
    EXPECT_EQ(space->getPixels(), std::vector<uint8_t>(36, 0));
}

TEST(FontFreeType, KerningInWholePixels)
{
    FontFreeType font(test::kSansFont, 64, nullptr);
    ASSERT_TRUE(font.loadFont());
    FT_Face face = font.getFace();
    FT_Vector raw;
    ASSERT_EQ(FT_Get_Kerning(face, FT_Get_Char_Index(face, 'A'), FT_Get_Char_Index(face, 'V'), FT_KERNING_DEFAULT, &raw),
              0);
    // Without a kerned pair the comparisons below would hold trivially with zeros.
    ASSERT_LT(raw.x, 0);
    // Rounds towards minus infinity: -100 / 64 becomes -2, where truncation would give -1.
    const int expected = static_cast<int>(std::floor(raw.x / 64.0));
    EXPECT_EQ(font.getHorizontalKerningForChars('A', 'V'), expected);
    EXPECT_LT(expected, 0);
    // A character the font lacks has no kerning.
    EXPECT_EQ(font.getHorizontalKerningForChars('A', 0x10FFFD), 0);

    auto list = font.getHorizontalKerningForUTF32Text(U"AVA");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->size(), 3u);
    // Entry i is the kerning between character i - 1 and character i, so the first has nothing
    // before it and stays 0.
    EXPECT_EQ((*list)[0], 0);
    EXPECT_EQ((*list)[1], expected);
    EXPECT_EQ((*list)[2], font.getHorizontalKerningForChars('V', 'A'));

    FontFreeType mono(test::kMonoFont, 64, nullptr);
    ASSERT_TRUE(mono.loadFont());
    // A null list, not a list of zeros, stands for no kerning, so users of the result must accept
    // null.
    EXPECT_EQ(mono.getHorizontalKerningForUTF32Text(U"AVA"), nullptr);
}

TEST(FontFreeType, KerningTableInPixels)
{
    struct Case {
        float size;
        int av, va;
    };
    // Kerning units x size / 1000, in whole pixels.
    const Case cases[] = {{100, -12, -8}, {50, -6, -4}, {200, -24, -16}};
    for (const Case& c : cases) {
        FontFreeType font(test::kTinyFont, c.size, nullptr);
        ASSERT_TRUE(font.loadFont());
        EXPECT_EQ(font.getHorizontalKerningForChars('A', 'V'), c.av) << c.size;
        EXPECT_EQ(font.getHorizontalKerningForChars('V', 'A'), c.va) << c.size;
        EXPECT_EQ(font.getHorizontalKerningForChars('A', 'A'), 0) << c.size;
        auto list = font.getHorizontalKerningForUTF32Text(U"AVAx");
        ASSERT_NE(list, nullptr);
        // The last entry is 0 because the pair of 'A' and 'x' has no kerning.
        EXPECT_EQ(*list, (std::vector<int>{0, c.av, c.va, 0})) << c.size;
    }
}

TEST(FontFreeType, FallsBackToTheFirstUsableCharmap)
{
    FontFreeType font(test::kRomanFont, 100, nullptr);
    ASSERT_TRUE(font.loadFont());
    // The load succeeds without a Unicode charmap. 'A' has the same code in Roman and Unicode, so
    // the lookup below still finds it.
    EXPECT_EQ(font.getEncoding(), FT_ENCODING_APPLE_ROMAN);
    std::shared_ptr<GlyphBitmap> a = font.getNormalGlyphBitmap('A');
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->getWidth(), 80);
    EXPECT_EQ(a->getHeight(), 70);
    EXPECT_EQ(a->getXAdvance(), 90);
}

TEST(FontFreeType, OversizedOutlinesGiveNoGlyph)
{
    FontFreeType fits(test::kTinyFont, 2000, nullptr);
    ASSERT_TRUE(fits.loadFont());
    std::shared_ptr<GlyphBitmap> big = fits.getNormalGlyphBitmap('A');
    ASSERT_NE(big, nullptr);
    // The glyph is 0.8 of the size wide: 2000 gives 1600, which is accepted.
    EXPECT_EQ(big->getWidth(), 1600);
    // 2400 pixels wide: refused before FreeType rasterizes it.
    FontFreeType huge(test::kTinyFont, 3000, nullptr);
    // The limit applies to each glyph, not to the font: loading at 3000 works, and a space, having
    // no outline, is still returned.
    ASSERT_TRUE(huge.loadFont());
    EXPECT_EQ(huge.getNormalGlyphBitmap('A'), nullptr);
    EXPECT_EQ(huge.getSDFGlyphBitmap('A'), nullptr);
    EXPECT_NE(huge.getNormalGlyphBitmap(' '), nullptr);
}

TEST(FontFreeType, FacesFromMemoryShareTheBytes)
{
    FontFreeType a(test::kSansFont, 20, nullptr);
    ASSERT_TRUE(a.loadFont());
    FontFreeType b(test::kSansFont, 30, nullptr);
    ASSERT_TRUE(b.loadFont());
    // One read per path: both faces stream from the same bytes.
    EXPECT_EQ(a.getFace()->stream->base, b.getFace()->stream->base);

    auto garbage = std::make_shared<Data>();
    const unsigned char bytes[] = {0, 1, 0, 0, 0, 0, 0, 0};
    garbage->copy(bytes, sizeof(bytes));
    testing::internal::CaptureStdout();
    // The name is not opened as a path here; the bytes come from the data object and the name
    // appears in the error message.
    FontFreeType c("garbage", 20, nullptr);
    EXPECT_FALSE(c.loadFontFromData(garbage));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("failed to parse font garbage"), std::string::npos);
}

} // namespace
} // namespace pellum2d
