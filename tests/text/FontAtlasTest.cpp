// Shelf packing, letter definitions, pages and the atlas cache, with real page textures.
#include "text/PMFontAtlas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "GfxTestSupport.h"
#include "TextTestSupport.h"
#include "platform/PMFileUtils.h"
#include "renderer/gfx/PMTexture2D.h"
#include "text/PMLabelLayoutInfo.h"
#include "text/PMTTFLabelAtlasCache.h"

namespace pellum2d {
namespace {

// Checks how glyph bitmaps are packed into page textures, looked up again as letter definitions
// and shared between labels through a cache. Most tests build uniform bitmaps whose offset, size
// and advance follow from width and height alone, so the expected coordinates can be worked out by
// hand; the others render real fonts. A bitmap goes in through prepareLetter and comes back
// through getOrLoad, which with a null font only looks up what the atlas already holds. Fetching a
// page's texture uploads its changed rows and clears the dirty mark, so the dirty state has to be
// checked before that call.
std::shared_ptr<GlyphBitmap> box(int w, int h, uint8_t value = 200, int padding = 0)
{
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h, value);
    return std::make_shared<GlyphBitmap>(std::move(pixels), w, h, Rect(1, -static_cast<float>(h), w, h), w + 1,
                                         PixelMode::Alpha8, padding);
}

class FontAtlasTest : public ::testing::Test {
protected:
    void SetUp() override { test::resetGLState(); }
};

// The steps are one sequence, not separate cases: each starts from the cursor the previous one
// left. A refused glyph must leave that cursor alone, which is why the 38-pixel glyph still lands
// at x = 2 + 3 + 2 = 7 after two refusals.
TEST_F(FontAtlasTest, ShelvesWithTwoPixelGaps)
{
    FontAtlasFrame frame;
    frame.reinit(PixelMode::Alpha8, 64, 64);
    struct Step {
        int w, h;
        Rect placed;
        bool full;
    };
    // A glyph fits when its start, its size and a gap of 2 stay within 64. In the row at y = 24 a
    // height of 38 gives 24 + 38 + 2 = 64 and fits, while 39 gives 65 and is refused.
    const Step steps[] = {
        {10, 12, Rect(2, 2, 10, 12), false},   // first glyph at (2, 2)
        {5, 5, Rect(14, 2, 5, 5), false},      // 2 + 10 + 2
        {40, 20, Rect(21, 2, 40, 20), false},  // 61 + 2 <= 64 still fits the row
        {3, 3, Rect(2, 24, 3, 3), false},      // next row: 2 + tallest 20 + 2
        {63, 3, Rect(), true},                 // wider than a row can ever be
        {10, 39, Rect(), true},                // taller than the space below either row
        {10, 38, Rect(7, 24, 10, 38), false},  // the current row takes what the page has left
        {50, 5, Rect(), true},                 // no row fits below the 38-pixel glyph
    };
    for (const Step& s : steps) {
        std::vector<uint8_t> pixels(static_cast<size_t>(s.w) * s.h, 7);
        // Starts at values no placement gives, so an append that reports success without writing
        // the rectangle is noticed.
        Rect placed(-1, -1, -1, -1);
        // True means the glyph did not fit, the opposite sense of prepareLetter, which returns
        // true on success.
        const bool full = frame.append(s.w, s.h, pixels, placed);
        EXPECT_EQ(full, s.full) << s.w << "x" << s.h;
        if (!s.full) {
            EXPECT_EQ(placed.origin.x, s.placed.origin.x) << s.w << "x" << s.h;
            EXPECT_EQ(placed.origin.y, s.placed.origin.y) << s.w << "x" << s.h;
            EXPECT_EQ(placed.size.width, s.placed.size.width);
            EXPECT_EQ(placed.size.height, s.placed.size.height);
        }
    }
    // The glyph bytes land where they were placed, the gaps stay empty.
    EXPECT_EQ(frame.getBuffer()[2 * 64 + 2], 7);
    // The first glyph covers columns 2 to 11, so column 12 is the first of the gap before the next
    // glyph at 14.
    EXPECT_EQ(frame.getBuffer()[2 * 64 + 12], 0);
    EXPECT_EQ(frame.getBuffer()[1 * 64 + 2], 0);
}

// The texture rectangle reaches half a pixel past the glyph on each side: a glyph at 2 that is 10
// wide starts at 1.5 and spans 11, both divided by the page size of 1024. The layout rectangle and
// the advance stay in pixels as the bitmap gave them.
TEST_F(FontAtlasTest, LetterDefinitionsInPageCoordinates)
{
    FontAtlas atlas(PixelMode::Alpha8, 1024, 1024, false);
    ASSERT_TRUE(atlas.init());
    ASSERT_TRUE(atlas.prepareLetter('a', box(10, 12, 200, 0)));
    ASSERT_TRUE(atlas.prepareLetter('b', box(20, 20, 200, 4)));
    const FontLetterDefinition* a = atlas.getOrLoad('a', nullptr);
    const FontLetterDefinition* b = atlas.getOrLoad('b', nullptr);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_FLOAT_EQ(a->texU, 1.5f / 1024);
    EXPECT_FLOAT_EQ(a->texV, 1.5f / 1024);
    EXPECT_FLOAT_EQ(a->texWidth, 11.0f / 1024);
    EXPECT_FLOAT_EQ(a->texHeight, 13.0f / 1024);
    EXPECT_EQ(a->rect.origin.x, 1);
    EXPECT_EQ(a->rect.origin.y, -12);
    EXPECT_EQ(a->xAdvance, 11);
    EXPECT_EQ(a->pageIndex, 0);
    EXPECT_TRUE(a->valid);
    // The second glyph is packed at 2 + 10 + 2 = 14, less the half pixel. Its padding of 4 is only
    // passed on and does not move the texture rectangle.
    EXPECT_FLOAT_EQ(b->texU, 13.5f / 1024);
    EXPECT_EQ(b->padding, 4);
    // Unknown code without a font: none.
    EXPECT_EQ(atlas.getOrLoad('c', nullptr), nullptr);
}

TEST_F(FontAtlasTest, FullPageStartsANewOne)
{
    FontAtlas atlas(PixelMode::Alpha8, 1024, 1024, false);
    ASSERT_TRUE(atlas.init());
    ASSERT_TRUE(atlas.prepareLetter('a', box(1000, 600)));
    // Taken before the second page exists, so the later comparison shows that adding a page keeps
    // the first page's texture.
    renderer::Texture2D* first = atlas.frameAt(0)->getTexture();
    // After the first glyph the next row starts at 2 + 600 + 2 = 604, and 604 + 600 passes 1024;
    // beside it only a few columns are left. The glyph therefore needs a page of its own.
    ASSERT_TRUE(atlas.prepareLetter('b', box(1000, 600)));
    // Despite its name the value is the index of the last page: 0 with one page, 1 with two.
    EXPECT_EQ(atlas.getFrameCount(), 1);
    EXPECT_EQ(atlas.getOrLoad('a', nullptr)->pageIndex, 0);
    EXPECT_EQ(atlas.getOrLoad('b', nullptr)->pageIndex, 1);
    EXPECT_EQ(atlas.frameAt(0)->getTexture(), first);
    EXPECT_NE(atlas.frameAt(1)->getTexture(), first);
    EXPECT_FLOAT_EQ(atlas.getOrLoad('b', nullptr)->texV, 1.5f / 1024);
    EXPECT_THROW(atlas.frameAt(2), std::out_of_range);
}

TEST_F(FontAtlasTest, GlyphsNoEmptyPageHoldsAreRefused)
{
    FontAtlas atlas(PixelMode::Alpha8, 1024, 1024, false);
    ASSERT_TRUE(atlas.init());
    // 1020 is the largest side a page takes: 1024 less a gap of 2 at either edge.
    EXPECT_TRUE(atlas.prepareLetter('a', box(1020, 1020)));
    EXPECT_FALSE(atlas.prepareLetter('b', box(1021, 10)));
    EXPECT_FALSE(atlas.prepareLetter('c', box(10, 1021)));
    // A bitmap of another pixel size is never copied into a one-byte page.
    auto rgb = std::make_shared<GlyphBitmap>(std::vector<uint8_t>(30, 1), 5, 2, Rect(0, 0, 5, 2), 5, PixelMode::Rgb8, 0);
    EXPECT_FALSE(atlas.prepareLetter('d', rgb));
    // The first glyph filled page 0, yet the refused ones opened no further page: size and pixel
    // mode are settled before a page is added.
    EXPECT_EQ(atlas.getFrameCount(), 0);
    EXPECT_EQ(atlas.getOrLoad('b', nullptr), nullptr);
    EXPECT_EQ(atlas.getOrLoad('d', nullptr), nullptr);
}

TEST_F(FontAtlasTest, CharactersTheFontLacksShareItsMissingGlyphBox)
{
    FontFreeType font(test::kSansFont, 24, nullptr);
    ASSERT_TRUE(font.loadFont());
    FontAtlas atlas(PixelMode::Alpha8, 1024, 1024, false);
    ASSERT_TRUE(atlas.init());
    const FontLetterDefinition* cjk = atlas.getOrLoad(0x4E2D, &font);
    const FontLetterDefinition* privateUse = atlas.getOrLoad(0xE000, &font);
    ASSERT_NE(cjk, nullptr);
    // Compares addresses, so two equal but separate definitions would fail. The first pointer is
    // also read after the second load, which needs definitions to keep their place as the atlas
    // grows.
    EXPECT_EQ(cjk, privateUse) << "rendered and packed once";
    EXPECT_GT(cjk->rect.size.width, 0) << "the box has an outline";
    EXPECT_GT(cjk->xAdvance, 0);
    EXPECT_NE(atlas.getOrLoad('H', &font), cjk);
}

TEST_F(FontAtlasTest, DistanceFieldsTooLargeForAPageAreRefusedOnceBeforeTheyAreComputed)
{
    // At 1100 pixels an H and its padding are larger than a page.
    FontFreeType huge(test::kSansFont, 1100, nullptr);
    ASSERT_TRUE(huge.loadFont());
    // The two limits are the largest glyph sides a 1024 page can hold, 1024 - 4.
    EXPECT_EQ(huge.getSDFGlyphBitmap('H', 1020, 1020), nullptr);
    FontAtlas atlas(PixelMode::Alpha8, 1024, 1024, true);
    ASSERT_TRUE(atlas.init());
    EXPECT_EQ(atlas.getOrLoad('H', &huge), nullptr);
    // Remembered: not rendered again, even by a font that would give a glyph that fits.
    FontFreeType small(test::kSansFont, 24, nullptr);
    ASSERT_TRUE(small.loadFont());
    // The refusal is kept per character in the atlas, whatever font is passed later; the next line
    // shows that other characters still load.
    EXPECT_EQ(atlas.getOrLoad('H', &small), nullptr);
    EXPECT_NE(atlas.getOrLoad('i', &small), nullptr);
}

TEST_F(FontAtlasTest, DirtyRowsUntilTheNextUpload)
{
    FontAtlas atlas(PixelMode::Alpha8, 1024, 1024, false);
    ASSERT_TRUE(atlas.init());
    FontAtlasFrame* page = atlas.frameAt(0);
    EXPECT_FALSE(page->isDirty());
    atlas.prepareLetter('a', box(10, 12));
    atlas.prepareLetter('b', box(10, 30));
    EXPECT_TRUE(page->isDirty());
    // The glyphs lie at (2, 2) and (14, 2), so the dirty area is their union: 30 rows for the
    // taller one and 14 + 10 - 2 = 22 columns.
    EXPECT_EQ(page->getDirtyRect().origin.y, 2);
    EXPECT_EQ(page->getDirtyRect().size.height, 30);
    EXPECT_EQ(page->getDirtyRect().size.width, 22);
    renderer::Texture2D* texture = page->getTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->getWidth(), 1024);
    EXPECT_FALSE(page->isDirty());
    EXPECT_EQ(page->getTexture(), texture);
}

TEST_F(FontAtlasTest, RealGlyphsFromTheFont)
{
    FontFreeType font(test::kSansFont, 24, nullptr);
    ASSERT_TRUE(font.loadFont());
    FontAtlas atlas(PixelMode::Alpha8, 1024, 1024, true);
    ASSERT_TRUE(atlas.init());
    // Succeeds although the third character is not in the font, and the '!' after it is still
    // prepared.
    EXPECT_TRUE(atlas.prepareLetters(U"Hi\U0010FFFD!", &font));
    const FontLetterDefinition* h = atlas.getOrLoad('H', nullptr);
    ASSERT_NE(h, nullptr);
    std::shared_ptr<GlyphBitmap> bitmap = font.getSDFGlyphBitmap('H');
    EXPECT_EQ(h->padding, bitmap->getPadding());
    EXPECT_EQ(h->rect.size.width, bitmap->getRect().size.width);
    // The bitmap's width already includes the distance field padding on both sides; the extra 1 is
    // the half pixel at each edge.
    EXPECT_FLOAT_EQ(h->texWidth, (bitmap->getWidth() + 1) / 1024.0f);
    EXPECT_NE(atlas.getOrLoad('!', nullptr), nullptr);
}

TEST_F(FontAtlasTest, CacheSharesByIntegerSizeAndGlyphKind)
{
    TTFLabelAtlasCache* cache = TTFLabelAtlasCache::getInstance();
    LabelLayoutInfo plain;
    initLabelBlocks(nullptr, &plain);
    LabelLayoutInfo bold = plain;
    bold.bold = true;
    LabelLayoutInfo outline = plain;
    outline.outlineSize = 2;
    LabelLayoutInfo outlineNotBold = outline;
    // The copy was taken before the next line makes the outlined one bold as well, so the cases
    // cover bold alone, outline alone and both together.
    outlineNotBold.bold = false;
    outline.bold = true;

    // Sizes are truncated, not rounded: 23.9 shares the atlas of 23. Holding the result here keeps
    // that atlas alive for the comparisons below.
    auto a = cache->load(test::kSansFont, 23.2f, &plain);
    auto b = cache->load(test::kSansFont, 23.9f, &plain);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->_fontSize, 23.0f);
    EXPECT_FALSE(a->_fontAtlas->isUseSDF());

    struct KindCase {
        LabelLayoutInfo* info;
        bool sdf;
    };
    const KindCase kinds[] = {{&plain, false}, {&bold, true}, {&outline, true}, {&outlineNotBold, true}};
    for (const KindCase& k : kinds) {
        EXPECT_EQ(TTFLabelAtlasCache::useSDF(k.info), k.sdf);
        auto atlas = cache->load(test::kSansFont, 23, k.info);
        ASSERT_NE(atlas, nullptr);
        EXPECT_EQ(atlas->_fontAtlas->isUseSDF(), k.sdf);
        EXPECT_EQ(atlas == a, !k.sdf);
    }
    // Bold and outline share one atlas because the key records only whether distance fields are
    // used, not which style asked for them.
    EXPECT_EQ(cache->load(test::kSansFont, 23, &bold), cache->load(test::kSansFont, 23, &outline));

    const std::string full = FileUtils::getInstance()->fullPathForFilename(test::kSansFont);
    EXPECT_EQ(cache->cacheKeyFor(test::kSansFont, 23, &bold), "s:23/sdf:1/p:" + full);
    // Keys are cut at 511 characters.
    const std::filesystem::path deep = std::filesystem::temp_directory_path() / "text-atlas-key" /
                                       std::string(200, 'd') / std::string(200, 'e') / std::string(200, 'f');
    std::filesystem::create_directories(deep);
    // A link left by an earlier run would make create_symlink throw; removing a file that is not
    // there is no error.
    std::filesystem::remove(deep / "font.ttf");
    std::filesystem::create_symlink(test::kSansFont, deep / "font.ttf");
    EXPECT_EQ(cache->cacheKeyFor((deep / "font.ttf").string(), 23, &plain).size(), 511u);
    // The cut key has lost the end of the path, so loading must open the path itself and not the
    // key.
    EXPECT_NE(cache->load((deep / "font.ttf").string(), 23, &plain), nullptr);

    EXPECT_EQ(cache->load("/nonexistent.ttf", 20, &plain), nullptr);
    // Sizes no integer holds give no atlas instead of an undefined conversion.
    for (float size : {1e20f, -1e20f, NAN, INFINITY}) {
        EXPECT_EQ(cache->load(test::kSansFont, size, &plain), nullptr) << size;
    }
}

TEST_F(FontAtlasTest, AnAtlasNobodyHoldsIsBuiltAgain)
{
    TTFLabelAtlasCache* cache = TTFLabelAtlasCache::getInstance();
    LabelLayoutInfo info;
    initLabelBlocks(nullptr, &info);
    std::weak_ptr<TTFLabelAtlas> old;
    {
        // The inner scope holds the only strong reference the test keeps. The cache returns the
        // same atlas while it lives but must not keep it alive, or the weak pointer below would
        // not expire.
        auto atlas = cache->load(test::kSansFont, 41, &info);
        ASSERT_NE(atlas, nullptr);
        old = atlas;
        EXPECT_EQ(cache->load(test::kSansFont, 41, &info), atlas);
        // Renders 'A' into the first atlas, so its absence later tells a new atlas from a revived
        // one.
        EXPECT_NE(atlas->_fontAtlas->getOrLoad('A', atlas->_ttf.get()), nullptr);
    }
    EXPECT_TRUE(old.expired());
    auto again = cache->load(test::kSansFont, 41, &info);
    ASSERT_NE(again, nullptr);
    // A new atlas: nothing rendered yet.
    EXPECT_EQ(again->_fontAtlas->getOrLoad('A', nullptr), nullptr);
}

} // namespace
} // namespace pellum2d
