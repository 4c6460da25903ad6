// Label layout on the tiny test font (at size 100: 'A' is 80 x 70 with bearing 5 and advance 90,
// '_' is 60 x 10 at 5 to 15 below the baseline with advance 60, kerning A,V is -12).
#include "text/PMLabelLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "GfxTestSupport.h"
#include "TextTestSupport.h"
#include "text/PMLabelLayoutInfo.h"
#include "text/PMTTFLabelAtlasCache.h"

namespace pellum2d {
namespace {

class LabelLayoutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::resetGLState();
        initLabelBlocks(nullptr, &info);
        info.lineHeight = 100;
    }

    // Lays the text out at the size with a fresh layout.
    LabelLayout& layout(const std::string& text, float size = 100, float retina = 0)
    {
        _layout = std::make_unique<LabelLayout>(nullptr);
        EXPECT_TRUE(_layout->init(test::kTinyFont, text, size, retina, &info));
        return *_layout;
    }

    static Rect placed(const TextRowSpace& row, size_t i)
    {
        Rect q = row._glyphs.at(i).quad;
        q.origin.x += row._offset.x;
        q.origin.y += row._offset.y;
        return q;
    }

    LabelLayoutInfo info;
    std::unique_ptr<LabelLayout> _layout;
};

TEST_F(LabelLayoutTest, FreshBlocksDescribeACentredPlainLabel)
{
    unsigned char cfgBytes[12];
    unsigned char infoBytes[60];
    std::memset(cfgBytes, 0xAB, sizeof(cfgBytes));
    std::memset(infoBytes, 0xAB, sizeof(infoBytes));
    initLabelBlocks(reinterpret_cast<LabelRendererConfig*>(cfgBytes), reinterpret_cast<LabelLayoutInfo*>(infoBytes));
    uint32_t flags;
    float floats[3];
    std::memcpy(&flags, cfgBytes, 4);
    std::memcpy(floats, cfgBytes, 12);
    EXPECT_EQ(flags, 0xFFFFFFFFu);
    EXPECT_EQ(floats[1], 20.0f);
    EXPECT_EQ(floats[2], 0.0f);

    unsigned char expected[60] = {};
    const float half = 0.5f;
    const int32_t noShadow = -1;
    std::memcpy(expected + 20, &half, 4);
    std::memcpy(expected + 24, &half, 4);
    std::memcpy(expected + 36, &noShadow, 4);
    expected[56] = 1;  // valign centre
    expected[57] = 1;  // halign centre
    for (int i = 0; i < 59; ++i) {
        EXPECT_EQ(infoBytes[i], expected[i]) << "byte " << i;
    }
}

TEST_F(LabelLayoutTest, GlyphsOfTheTinyFont)
{
    auto atlas = TTFLabelAtlasCache::getInstance()->load(test::kTinyFont, 100, &info);
    ASSERT_NE(atlas, nullptr);
    const FontLetterDefinition* a = atlas->_fontAtlas->getOrLoad('A', atlas->_ttf.get());
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->rect.origin.x, 5);
    EXPECT_EQ(a->rect.origin.y, -70);
    EXPECT_EQ(a->rect.size.width, 80);
    EXPECT_EQ(a->rect.size.height, 70);
    EXPECT_EQ(a->xAdvance, 90);
}

TEST_F(LabelLayoutTest, RowsFromLineFeedsAndCarriageReturns)
{
    struct Case {
        const char* text;
        std::vector<size_t> glyphsPerRow;
    };
    const Case cases[] = {
        {"A\nV", {1, 1}},
        {"A\n", {1, 0}},
        {"\n\nA", {0, 0, 1}},
        {"AV\rA", {3}},
        {"A\xF0\x9F\x98\x80V", {3}},  // a code point the font lacks shows its missing-glyph box
        {"A\xED\xA0\x80V", {3}},       // a lone surrogate from script: one replacement character
        {"A\xFF\xFEV", {4}},            // stray bytes: one replacement character each
    };
    for (const Case& c : cases) {
        const TextSpaceArray& rows = layout(c.text).getRows();
        ASSERT_EQ(rows._rows.size(), c.glyphsPerRow.size()) << c.text;
        for (size_t i = 0; i < rows._rows.size(); ++i) {
            EXPECT_EQ(rows._rows[i]._glyphs.size(), c.glyphsPerRow[i]) << c.text << " row " << i;
        }
    }
    // After a carriage return the pen starts again: the second A lies over the first.
    const TextRowSpace& row = layout("AV\rA").getRows()._rows[0];
    EXPECT_EQ(row._glyphs[2].quad.origin.x, row._glyphs[0].quad.origin.x);
}

TEST_F(LabelLayoutTest, WrappingPerOverflowMode)
{
    struct Case {
        int8_t overflow;
        bool wrap;
        size_t rows;
    };
    const Case cases[] = {
        {0, true, 1}, {2, true, 1}, {1, false, 1}, {1, true, 4}, {3, false, 4}, {3, true, 4},
    };
    info.width = 100;
    info.height = 500;
    for (const Case& c : cases) {
        info.overflow = c.overflow;
        info.wrap = c.wrap;
        EXPECT_EQ(layout("AAAA").getRows()._rows.size(), c.rows) << int(c.overflow) << " wrap " << c.wrap;
    }
    // A box narrower than the first glyph: that glyph first closes the empty row.
    info.overflow = 3;
    info.width = 50;
    const TextSpaceArray& rows = layout("AA").getRows();
    ASSERT_EQ(rows._rows.size(), 3u);
    EXPECT_FALSE(rows._rows[0].hasGlyphs());
    EXPECT_EQ(rows._rows[1]._glyphs.size(), 1u);
    EXPECT_EQ(rows._rows[2]._glyphs.size(), 1u);
}

TEST_F(LabelLayoutTest, BoxWidthIsTruncated)
{
    // "__" with spaceX -20.5 is 60 + 60 - 20.5 = 99.5 wide.
    info.overflow = 1;
    info.wrap = true;
    info.spaceX = -20.5f;
    info.height = 500;
    struct Case {
        float width;
        size_t rows;
    };
    for (const Case& c : {Case{99.9f, 2}, Case{99.4f, 2}, Case{100.0f, 1}, Case{100.9f, 1}}) {
        info.width = c.width;
        EXPECT_EQ(layout("__").getRows()._rows.size(), c.rows) << c.width;
    }
}

TEST_F(LabelLayoutTest, ShrinkScale)
{
    info.overflow = 2;
    info.height = 200;
    struct Case {
        const char* text;
        float width;
        float scale;
    };
    // "AA" is 170 wide and 70 high.
    const Case cases[] = {{"AA", 85, 0.5f}, {"AA", 340, 1.0f}, {"A", 85, 1.0f}, {"AA", 170, 1.0f}};
    for (const Case& c : cases) {
        info.width = c.width;
        EXPECT_FLOAT_EQ(layout(c.text).getShrinkScale(), c.scale) << c.text << " in " << c.width;
    }
    // Shrunk by 0.5 the block stays centred on the box.
    info.width = 85;
    LabelLayout& l = layout("AA");
    const TextRowSpace& row = l.getRows()._rows[0];
    const float k = l.getShrinkScale();
    const float left = placed(row, 0).getMinX() * k;
    const float right = placed(row, 1).getMaxX() * k;
    EXPECT_NEAR(left, -42.5f, 1e-3);
    EXPECT_NEAR(right, 42.5f, 1e-3);
}

TEST_F(LabelLayoutTest, ShrinkingIntoABoxOfNoSizeGivesNoNaN)
{
    info.overflow = 2;
    info.width = 0;
    info.height = 100;
    LabelLayout& l = layout("AV");
    EXPECT_EQ(l.getShrinkScale(), 0.0f);
    const TextRowSpace& row = l.getRows()._rows[0];
    EXPECT_TRUE(std::isfinite(row._offset.x) && std::isfinite(row._offset.y));
}

TEST_F(LabelLayoutTest, SpacingIsNotScaledButAdvancesAre)
{
    info.spaceX = 2;
    // Size 50 from a size-100 atlas: glyph scale 0.5.
    LabelLayout& l = layout("AA", 50, 100);
    EXPECT_FLOAT_EQ(l.getGlyphScale(), 0.5f);
    const TextRowSpace& row = l.getRows()._rows[0];
    EXPECT_FLOAT_EQ(row._glyphs[1].quad.origin.x - row._glyphs[0].quad.origin.x, 45 + 2);
    EXPECT_FLOAT_EQ(row._glyphs[0].quad.size.width, 40);
    // A missing code point is the font's missing glyph (500 units wide), spacing included.
    const TextRowSpace& gap = layout("A\xF0\x9F\x98\x80" "A", 50, 100).getRows()._rows[0];
    ASSERT_EQ(gap._glyphs.size(), 3u);
    EXPECT_FLOAT_EQ(gap._glyphs[2].quad.origin.x - gap._glyphs[0].quad.origin.x, 45 + 2 + 25 + 2);
}

TEST_F(LabelLayoutTest, KerningMovesThePen)
{
    const TextRowSpace& av = layout("AV").getRows()._rows[0];
    const float kerned = av._glyphs[1].quad.origin.x - av._glyphs[0].quad.origin.x;
    EXPECT_FLOAT_EQ(kerned, 90 - 12);
}

TEST_F(LabelLayoutTest, BlockPlacementInTheBox)
{
    info.overflow = 1;
    info.width = 200;
    info.height = 100;
    struct Case {
        float anchorX, anchorY;
        int8_t halign, valign;
        Rect quad;
    };
    const Case cases[] = {
        {0.5f, 0.5f, 1, 1, Rect(-40, -35, 80, 70)},
        {0, 0, 0, 2, Rect(0, 0, 80, 70)},        // bottom left of a box from (0, 0)
        {1, 1, 2, 0, Rect(-80, -70, 80, 70)},    // top right of a box up to (0, 0)
        // Centred on the box (0, 0, 200, 100), except that the text bounds always hold the
        // origin: the row box [60, 140] counts as [0, 140] and ends 30 further right.
        {0, 0, 1, 1, Rect(90, 15, 80, 70)},
    };
    for (const Case& c : cases) {
        info.anchorX = c.anchorX;
        info.anchorY = c.anchorY;
        info.halign = c.halign;
        info.valign = c.valign;
        const Rect q = placed(layout("A").getRows()._rows[0], 0);
        EXPECT_NEAR(q.origin.x, c.quad.origin.x, 1e-3) << c.anchorX << "," << c.anchorY;
        EXPECT_NEAR(q.origin.y, c.quad.origin.y, 1e-3) << c.anchorX << "," << c.anchorY;
        EXPECT_EQ(q.size.width, c.quad.size.width);
    }
}

TEST_F(LabelLayoutTest, ClampCullsRowsAndCutsGlyphs)
{
    info.overflow = 1;
    info.width = 200;
    info.height = 60;
    const TextSpaceArray& rows = layout("A\nV\nA").getRows();
    ASSERT_EQ(rows._rows.size(), 3u);
    EXPECT_TRUE(rows._rows[0]._culled);
    EXPECT_FALSE(rows._rows[1]._culled);
    EXPECT_TRUE(rows._rows[2]._culled);
    // The middle glyph (70 high, centred) is cut to the box's 60 rows, its texture in proportion.
    const TextRowSpace::GlyphBlock& v = rows._rows[1]._glyphs[0];
    EXPECT_NEAR(v.quad.origin.y, -30, 1e-3);
    EXPECT_NEAR(v.quad.size.height, 60, 1e-3);
    EXPECT_EQ(v.quad.size.width, 80);
    auto atlas = TTFLabelAtlasCache::getInstance()->load(test::kTinyFont, 100, &info);
    const FontLetterDefinition* def = atlas->_fontAtlas->getOrLoad('V', nullptr);
    ASSERT_NE(def, nullptr);
    EXPECT_NEAR(v.texRect.size.height, def->texHeight * 60 / 70, 1e-6);
    EXPECT_NEAR(v.texRect.origin.y, def->texV + def->texHeight * 5 / 70, 1e-6);
    EXPECT_FLOAT_EQ(v.texRect.size.width, def->texWidth);
    EXPECT_EQ(rows._rows[1]._offset.x, 0);
}

TEST_F(LabelLayoutTest, UnderlineOnRowsWithGlyphs)
{
    info.underline = true;
    const TextSpaceArray& rows = layout("AA\n\nA").getRows();
    ASSERT_EQ(rows._rows.size(), 3u);
    ASSERT_EQ(rows._rows[0]._glyphs.size(), 2u + 3u);
    EXPECT_EQ(rows._rows[1]._glyphs.size(), 0u);
    EXPECT_EQ(rows._rows[2]._glyphs.size(), 1u + 3u);
    const auto& g = rows._rows[0]._glyphs;
    // Caps of 0.3 x the '_' width (60) at both ends of the 170-wide row, the middle in between.
    EXPECT_FLOAT_EQ(g[2].quad.origin.x, g[0].quad.origin.x);
    EXPECT_FLOAT_EQ(g[2].quad.size.width, 18);
    EXPECT_FLOAT_EQ(g[3].quad.origin.x, g[0].quad.origin.x + 18);
    EXPECT_FLOAT_EQ(g[3].quad.size.width, 170 - 36);
    EXPECT_FLOAT_EQ(g[4].quad.origin.x, g[0].quad.origin.x + 170 - 18);
    EXPECT_FLOAT_EQ(g[2].quad.origin.y, g[0].quad.origin.y - 15);
    EXPECT_FLOAT_EQ(g[4].texRect.origin.x, g[2].texRect.origin.x + 0.70000005f * (g[2].texRect.size.width / 0.3f));
}

TEST_F(LabelLayoutTest, SameStringRelaysOutOnlyWhenForced)
{
    LabelLayout& l = layout("AV");
    const float before = placed(l.getRows()._rows[0], 0).origin.x;
    info.anchorX = 0;
    l.setString("AV", false);
    EXPECT_EQ(placed(l.getRows()._rows[0], 0).origin.x, before);
    l.setString("AV", true);
    EXPECT_NE(placed(l.getRows()._rows[0], 0).origin.x, before);
    l.setString("A\nV", false);
    EXPECT_EQ(l.getRows()._rows.size(), 2u);
}

TEST_F(LabelLayoutTest, UnloadableFontLeavesNoAtlas)
{
    LabelLayout l(nullptr);
    EXPECT_FALSE(l.init("/nonexistent.ttf", "A", 20, 0, &info));
    EXPECT_TRUE(l.isInitialised());
    EXPECT_FALSE(l.updateContent());
    EXPECT_TRUE(l.getRows()._rows.empty());
}

} // namespace
} // namespace pellum2d
