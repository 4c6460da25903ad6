// The atlas text format: pages, regions, keyword and number quirks, the texture loader hook and
// the attachments made from atlas regions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SpineTestSupport.h"

using namespace spine;
using spinetest::fixture;

namespace {

// Records every page it is asked to load, with the GL parameters the page asks for, and gives
// the second page a bigger real size than its atlas line says.
class RecordingLoader : public TextureLoader {
public:
    // Holds its own copy of the path, so the record stays good after load returns.
    struct Loaded {
        std::string path;
        TextureParams params;
    };
    std::vector<Loaded> loaded;
    std::vector<void*> unloaded;
    int textures[4] = {};

    void load(AtlasPage& page, const String& path) override
    {
        // Recorded first, so that loaded.size() - 1 is this page's index: the first page gets
        // textures[0], the second textures[1].
        loaded.push_back({path.buffer(), getTextureParams(page)});
        page.setRendererObject(&textures[loaded.size() - 1]);
        if (loaded.size() == 2) page.width = 128;
    }
    void unload(void* texture) override { unloaded.push_back(texture); }
};


// Builds an atlas of one 64 by 32 page with one region, in which only the filter and repeat lines
// vary.
std::string pageText(const std::string& filter, const std::string& repeat)
{
    return "\np.png\nsize: 64,32\nformat: RGBA8888\nfilter: " + filter + "\nrepeat: " + repeat +
           "\nr\n  rotate: false\n  xy: 0, 0\n  size: 4, 4\n  orig: 4, 4\n  offset: 0, 0\n  index: -1\n";
}

} // namespace

TEST(SpineAtlas, ReadsPagesRegionsAndCallsTheLoader)
{
    RecordingLoader loader;
    {
        // The inner scope destroys the atlas while the loader still exists, so the unload calls
        // can be checked afterwards.
        Atlas atlas(String(fixture("hero.atlas").c_str()), &loader);
        ASSERT_EQ(2u, atlas.getPages().size());
        ASSERT_EQ(4u, atlas.getRegions().size());

        AtlasPage* page = atlas.getPages()[0];
        EXPECT_STREQ("hero.png", page->name.buffer());
        EXPECT_EQ(256, page->width);
        EXPECT_EQ(Format_RGBA8888, page->format);
        EXPECT_EQ(TextureFilter_Linear, page->minFilter);
        EXPECT_EQ(TextureFilter_MipMapLinearLinear, page->magFilter);
        EXPECT_EQ(TextureWrap_Repeat, page->uWrap);
        EXPECT_EQ(TextureWrap_ClampToEdge, page->vWrap);
        // What the loader sets on the page is kept, and comes back through unload at the end.
        EXPECT_EQ(&loader.textures[0], page->getRendererObject());

        ASSERT_EQ(2u, loader.loaded.size());
        EXPECT_EQ(fixture("hero.png"), loader.loaded[0].path);
        // These are the GL values of the page settings checked above: 0x2601 linear, 0x2703 linear
        // with linear mipmaps, 0x2901 repeat and 0x812F clamp to edge. The second page uses
        // 0x2600, nearest.
        EXPECT_EQ(0x2601u, loader.loaded[0].params.minFilter);
        EXPECT_EQ(0x2703u, loader.loaded[0].params.magFilter);
        EXPECT_EQ(0x2901u, loader.loaded[0].params.wrapS);
        EXPECT_EQ(0x812Fu, loader.loaded[0].params.wrapT);
        EXPECT_EQ(0x2600u, loader.loaded[1].params.minFilter);
        EXPECT_EQ(0x2600u, loader.loaded[1].params.magFilter);
        EXPECT_EQ(0x812Fu, loader.loaded[1].params.wrapS);
        EXPECT_EQ(0x812Fu, loader.loaded[1].params.wrapT);

        AtlasRegion* head = atlas.findRegion(String("head"));
        ASSERT_NE(nullptr, head);
        EXPECT_EQ(page, head->page);
        EXPECT_EQ(2, head->x);
        EXPECT_EQ(64, head->width);
        EXPECT_EQ(70, head->originalWidth);
        EXPECT_EQ(40, head->originalHeight);
        EXPECT_EQ(3.0f, head->offsetX);
        EXPECT_EQ(4.0f, head->offsetY);
        EXPECT_EQ(-1, head->index);
        // Texture coordinates are pixels over the page size: the left edge is 2 / 256 and the
        // right edge (2 + 64) / 256. The original size of 70 by 40 plays no part in them.
        EXPECT_FLOAT_EQ(2.0f / 256, head->u);
        EXPECT_FLOAT_EQ(66.0f / 256, head->u2);
        EXPECT_FLOAT_EQ(34.0f / 128, head->v2);

        AtlasRegion* arm = atlas.findRegion(String("arm"));
        EXPECT_TRUE(arm->rotate);
        EXPECT_EQ(90, arm->degrees);
        // The arm is 20 wide and 40 high but packed on its side, so it covers 40 pixels across and
        // 20 down: (68 + 40) / 256 and (2 + 20) / 128.
        EXPECT_FLOAT_EQ((68.0f + 40) / 256, arm->u2);
        EXPECT_FLOAT_EQ((2.0f + 20) / 128, arm->v2);
        ASSERT_EQ(4u, arm->splits.size());
        EXPECT_EQ(4, arm->splits[3]);
        // Pads are optional and stay empty when a region has only splits.
        EXPECT_EQ(0u, arm->pads.size());
        EXPECT_EQ(20, arm->originalWidth);

        AtlasRegion* panel = atlas.findRegion(String("panel"));
        // The flag is set for the quarter turn of the arm but not for 270, so code that handles
        // turned regions has to look at degrees.
        EXPECT_FALSE(panel->rotate);
        EXPECT_EQ(270, panel->degrees);
        ASSERT_EQ(4u, panel->pads.size());
        EXPECT_EQ(2, panel->pads[3]);
        EXPECT_EQ(30, panel->originalHeight);
        EXPECT_EQ(3, panel->index);

        // The loader widened the second page before its regions were read.
        AtlasRegion* secondHead = atlas.getRegions()[3];
        EXPECT_EQ(128, atlas.getPages()[1]->width);
        // With the right edge at pixel 8 this gives 0.0625, which holds only if the division used
        // the loader's width of 128.
        EXPECT_FLOAT_EQ(8.0f / 128, secondHead->u2);
        // Lookup by name gives the region of the first page, not the later one on the second.
        EXPECT_EQ(head, atlas.findRegion(String("head")));
        EXPECT_EQ(nullptr, atlas.findRegion(String("nope")));
    }
    // Destroying the atlas unloads each page's texture once, beginning with the first page.
    ASSERT_EQ(2u, loader.unloaded.size());
    EXPECT_EQ(&loader.textures[0], loader.unloaded[0]);
}

TEST(SpineAtlas, FilterAndRepeatLines)
{
    const struct {
        const char* filter;
        const char* repeat;
        // Enum values as plain ints. Filters: 0 for a name not recognised, 1 nearest, 2 linear, 7
        // linear with linear mipmaps, which MipMap alone also gives. Wraps: 1 clamps and 2
        // repeats, so x sets only u, y only v and xy both, while z sets neither. One space before
        // the comma is accepted, but two make the first name unknown.
        int min, mag, uWrap, vWrap;
    } cases[] = {
        {"Linear,Linear", "none", 2, 2, 1, 1},
        {"MipMapLinearLinear,Linear", "x", 7, 2, 2, 1},
        {"Nearest , Nearest", "y", 1, 1, 1, 2},
        {"Nearest  , Nearest", "xy", 0, 1, 2, 2},
        {"MipMap,MipMap", "z", 7, 7, 1, 1},
        {"Bogus,Nearest", "", 0, 1, 1, 1},
    };
    for (const auto& c : cases) {
        std::string text = pageText(c.filter, c.repeat);
        // The text is passed with its length and without a loader, so only parsing is tested.
        Atlas atlas(text.data(), static_cast<int>(text.size()), "", nullptr);
        ASSERT_EQ(1u, atlas.getPages().size()) << c.filter;
        AtlasPage* page = atlas.getPages()[0];
        EXPECT_EQ(c.min, page->minFilter) << c.filter;
        EXPECT_EQ(c.mag, page->magFilter) << c.filter;
        EXPECT_EQ(c.uWrap, page->uWrap) << c.repeat;
        EXPECT_EQ(c.vWrap, page->vWrap) << c.repeat;
    }
    // An unknown filter falls back to linear, and so does the out of range value 8 below, instead
    // of indexing past a table.
    EXPECT_EQ(0x2601u, filter(TextureFilter_Unknown));
    EXPECT_EQ(0x2703u, filter(TextureFilter_MipMap));
    EXPECT_EQ(0x2701u, filter(TextureFilter_MipMapLinearNearest));
    EXPECT_EQ(0x2601u, filter(static_cast<TextureFilter>(8)));
}

TEST(SpineAtlas, LineEndsDirectoriesAndRotateValues)
{
    // Windows line ends, no final newline, a 90 rotate given as a number, texture paths kept.
    const std::string text = "\r\np.png\r\nsize: 2048, 1024\r\nformat: RGBA8888\r\nfilter: Linear,Linear\r\n"
                             "repeat: none\r\nr\r\n  rotate: 90\r\n  xy: 0, 0\r\n  size: 4, 8\r\n"
                             "  orig: 4, 8\r\n  offset: 0, 0\r\n  index: 7";
    const struct {
        const char* dir;
        const char* path;
    } dirs[] = {{"a/b", "a/b/p.png"}, {"a/b/", "a/b/p.png"}, {"", "p.png"}};
    for (const auto& d : dirs) {
        // Without a loader the joined path is read from the page itself. A directory with or
        // without its final slash must give the same path, with no doubled slash.
        Atlas atlas(text.data(), static_cast<int>(text.size()), d.dir, nullptr, false);
        ASSERT_EQ(1u, atlas.getPages().size());
        AtlasPage* page = atlas.getPages()[0];
        // A carriage return left on the line would show up here as part of the name.
        EXPECT_STREQ("p.png", page->name.buffer());
        EXPECT_STREQ(d.path, page->texturePath.buffer());
        EXPECT_EQ(2048, page->width);
        EXPECT_EQ(1024, page->height);
        ASSERT_EQ(1u, atlas.getRegions().size());
        EXPECT_TRUE(atlas.getRegions()[0]->rotate);
        // The index is the very last character of the text, so it is lost if the parser needs a
        // newline to finish a line.
        EXPECT_EQ(7, atlas.getRegions()[0]->index);
    }

    // A file that cannot be read gives an atlas without pages, so callers have to check for that
    // themselves. Null data of length 0 behaves the same way.
    Atlas missing(String("/nonexistent/dir/x.atlas"), nullptr);
    EXPECT_EQ(0u, missing.getPages().size());
    Atlas empty(static_cast<const char*>(nullptr), 0, "", nullptr);
    EXPECT_EQ(0u, empty.getRegions().size());
}

TEST(SpineAtlasAttachmentLoader, RegionsMeshesAndMissingRegions)
{
    // The attachments made below point at regions of this atlas, so they are deleted before it
    // goes out of scope.
    Atlas atlas(String(fixture("hero.atlas").c_str()), nullptr, false);
    AtlasAttachmentLoader loader(&atlas);
    Skin skin(String("default"));
    EXPECT_TRUE(loader.getRTTI().isExactly(AtlasAttachmentLoader::rtti));

    // A name the atlas does not have gives null instead of an attachment without a texture.
    EXPECT_EQ(nullptr, loader.newRegionAttachment(skin, String("x"), String("nope")));
    EXPECT_EQ(nullptr, loader.newMeshAttachment(skin, String("x"), String("nope")));

    RegionAttachment* arm = loader.newRegionAttachment(skin, String("arm"), String("arm"));
    ASSERT_NE(nullptr, arm);
    AtlasRegion* region = atlas.findRegion(String("arm"));
    EXPECT_EQ(region, arm->getRendererObject());
    // The size is that of the upright picture, 20 by 40, although the region lies on its side in
    // the page.
    EXPECT_EQ(20.0f, arm->getRegionWidth());
    EXPECT_EQ(40.0f, arm->getRegionHeight());
    // For a turned region the bottom left corner takes its u from the right edge and its v from
    // the top edge.
    EXPECT_FLOAT_EQ(region->u2, arm->getUVs()[RegionAttachment::BLX]);
    EXPECT_FLOAT_EQ(region->v, arm->getUVs()[RegionAttachment::BLY]);

    MeshAttachment* panel = loader.newMeshAttachment(skin, String("panel"), String("panel"));
    ASSERT_NE(nullptr, panel);
    EXPECT_FALSE(panel->getRegionRotate());
    EXPECT_EQ(270, panel->getRegionDegrees());
    MeshAttachment* again = loader.newMeshAttachment(skin, String("panel2"), String("panel"));
    // Two meshes made from one region share it as their renderer object.
    EXPECT_EQ(panel->getRendererObject(), again->getRendererObject());

    // These four kinds draw no texture, so they are created although the atlas has no regions of
    // those names.
    Attachment* others[] = {loader.newBoundingBoxAttachment(skin, String("b")),
                            loader.newPathAttachment(skin, String("p")),
                            loader.newPointAttachment(skin, String("pt")),
                            loader.newClippingAttachment(skin, String("c"))};
    for (Attachment* a : others) {
        ASSERT_NE(nullptr, a);
        loader.configureAttachment(a);
        // The loader keeps no hold on what it makes; the caller deletes it.
        delete a;
    }
    delete arm;
    delete panel;
    delete again;
}
