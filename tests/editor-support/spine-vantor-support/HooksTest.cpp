// The runtime hooks and the shared skeleton data: page textures through the installed lookup
// with the page's filters and wraps, the render data every region and mesh attachment gets at
// load, files read through the file service, freed blocks reported, and user counts by uuid.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <set>
#include <vector>

#include "SpineEngineTestSupport.h"
#include "editor-support/spine-vantor-support/SkeletonRenderer.h"
#include "platform/PMFileUtils.h"

namespace spinetest {
namespace {

using spine::AttachmentVertices;
using spine::SkeletonDataMgr;

// Addresses the runtime reported freed, while a test listens.
std::set<void*> g_freed;
// Stores addresses only for comparison and never follows them. The allocator may hand out a freed
// address again, so a test that asks whether a block is still alive must clear the set after its
// last unrelated frees.
void recordFreed(void* address) { g_freed.insert(address); }

// Adds a record of freed blocks to the engine fixture, so tests can tell when the runtime deletes
// an object without touching it.
class HooksTest : public SpineEngineTest {
protected:
    void SetUp() override
    {
        SpineEngineTest::SetUp();
        g_freed.clear();
        spine::setSpineObjectDisposeCallback(recordFreed);
    }
    void TearDown() override
    {
        // The base class goes first, while the callback is still installed, so blocks freed by its
        // tear-down are also recorded; the set is emptied last.
        SpineEngineTest::TearDown();
        spine::setSpineObjectDisposeCallback(nullptr);
        g_freed.clear();
    }
};

// What the texture's parameter callback received, with a call counter so that a second call cannot
// go unnoticed.
struct ParamsSeen {
    int calls = 0;
    uint32_t params[4] = {};
};

// Each case loads a small atlas from text and compares the four parameters that reach the page
// texture's callback, along with the size and the reference count of the page.
TEST_F(HooksTest, PagesTakeTheLookedUpTextureWithTheirFiltersAndWraps)
{
    struct Case {
        const char* filter;
        const char* repeat;
        uint32_t expected[4]; // min, mag, wrap S, wrap T
    };
    // The table covers the less obvious names: plain MipMap gives the same 0x2703 as
    // MipMapLinearLinear, and the unknown name Bogus gives 0x2601, as Linear does. A repeat of "x"
    // sets 0x2901 for S alone and leaves T at 0x812F.
    const Case cases[] = {
        {"MipMap,Linear", "x", {0x2703, 0x2601, 0x2901, 0x812F}},
        {"Nearest,MipMapLinearLinear", "none", {0x2600, 0x2703, 0x812F, 0x812F}},
        {"MipMapNearestNearest,MipMapLinearNearest", "y", {0x2700, 0x2701, 0x812F, 0x2901}},
        {"MipMapNearestLinear,Bogus", "xy", {0x2702, 0x2601, 0x2901, 0x2901}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        auto* seen = new ParamsSeen();
        page->setTexParamCallback([seen](int, uint32_t a, uint32_t b, uint32_t s, uint32_t t) {
            ++seen->calls;
            seen->params[0] = a;
            seen->params[1] = b;
            seen->params[2] = s;
            seen->params[3] = t;
        });
        // Deliberately different from the 8 by 8 in the atlas text, so the checks can tell which
        // size the page ended up with.
        page->setPixelsWide(128);
        page->setPixelsHigh(32);
        const std::string text = std::string("page.png\nsize: 8,8\nformat: RGBA8888\nfilter: ") + c.filter +
                                 "\nrepeat: " + c.repeat + "\nr\n  xy: 0, 0\n  size: 4, 4\n";
        spine::Pellum2dTextureLoader loader;
        // The lookup captures nothing and therefore reaches the page through the fixture's static
        // pointer. Any other path gets no texture.
        spine::spAtlasPage_setCustomTextureLoader([](const char* path) {
            return std::string(path) == "page.png" ? SpineEngineTest::s_page : nullptr;
        });
        // Measured per case, because the check is about the one reference the atlas adds and
        // drops, not about how many others hold the page. The inner scope destroys the atlas
        // before the second comparison.
        const unsigned int before = page->getReferenceCount();
        {
            spine::Atlas atlas(text.c_str(), static_cast<int>(text.size()), "", &loader, true);
            spine::AtlasPage* atlasPage = atlas.getPages()[0];
            EXPECT_EQ(atlasPage->getRendererObject(), page);
            EXPECT_EQ(atlasPage->width, 128); // the texture's real size replaces the text's
            EXPECT_EQ(atlasPage->height, 32);
            EXPECT_EQ(page->getReferenceCount(), before + 1);
        }
        EXPECT_EQ(page->getReferenceCount(), before); // the atlas gave its page texture back
        spine::spAtlasPage_setCustomTextureLoader(nullptr);
        ASSERT_EQ(seen->calls, 1);
        EXPECT_EQ(std::vector<uint32_t>(seen->params, seen->params + 4),
                  std::vector<uint32_t>(c.expected, c.expected + 4));
        // The callback holds a bare pointer to seen, so it has to be removed before seen is
        // deleted.
        page->setTexParamCallback(nullptr);
        delete seen;
    }
}

// A missing texture does not stop the load: the page has a null renderer object, and the region
// still gets render data, only with a null texture.
TEST_F(HooksTest, WithoutLookupPagesHaveNoTextureAndAttachmentsNone)
{
    spine::Pellum2dTextureLoader loader;
    spine::Atlas atlas(fixture("box.atlas").c_str(), &loader, true);
    EXPECT_EQ(atlas.getPages()[0]->getRendererObject(), nullptr);
    spine::Pellum2dAtlasAttachmentLoader attachments(&atlas);
    spine::SkeletonJson reader(&attachments);
    spine::SkeletonData* data = reader.readSkeletonDataFile(fixture("box.json").c_str());
    ASSERT_NE(data, nullptr);
    AttachmentVertices* red = spine::getAttachmentVertices(data->getDefaultSkin()->getAttachment(0, "red"));
    ASSERT_NE(red, nullptr);
    EXPECT_EQ(red->_texture, nullptr);
    // The atlas and the attachment loader are locals that are still alive here, so the skeleton
    // data goes before them.
    delete data;
}

// Render data is prepared once at load. A region gets four vertices and two triangles of its own,
// while a mesh brings its own vertex count and index list.
TEST_F(HooksTest, RegionsAndMeshesGetTheirRenderDataAtLoad)
{
    spine::SkeletonData* data = registerBox();
    spine::Skin* skin = data->getDefaultSkin();

    AttachmentVertices* red = spine::getAttachmentVertices(skin->getAttachment(0, "red"));
    ASSERT_NE(red, nullptr);
    EXPECT_EQ(red->_texture, page);
    ASSERT_EQ(red->_triangles->vertCount, 4);
    ASSERT_EQ(red->_triangles->indexCount, 6);
    EXPECT_EQ(std::vector<uint16_t>(red->_triangles->indices, red->_triangles->indices + 6),
              (std::vector<uint16_t>{0, 1, 2, 2, 3, 0}));
    auto* region = static_cast<spine::RegionAttachment*>(skin->getAttachment(0, "red"));
    // The region keeps its coordinates as one flat list of u, v pairs, so vertex 3 reads entries 6
    // and 7. Position x and alpha are still zero, since loading fills in only what does not depend
    // on the pose.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(red->_triangles->verts[i].u, region->getUVs()[2 * i]);
        EXPECT_EQ(red->_triangles->verts[i].v, region->getUVs()[2 * i + 1]);
        EXPECT_EQ(red->_triangles->verts[i].x, 0);
        EXPECT_EQ(red->_triangles->verts[i].a, 0);
    }

    auto* mesh = static_cast<spine::MeshAttachment*>(skin->getAttachment(1, "bodymesh"));
    AttachmentVertices* prepared = spine::getAttachmentVertices(mesh);
    ASSERT_NE(prepared, nullptr);
    // The mesh counts floats, and each vertex has two of them, x and y; hence the half.
    EXPECT_EQ(prepared->_triangles->vertCount, static_cast<int>(mesh->getWorldVerticesLength() / 2));
    // This compares addresses, not contents: the render data points into the mesh's own triangle
    // list, so it is usable only as long as that list exists and is not reallocated.
    EXPECT_EQ(prepared->_triangles->indices, mesh->getTriangles().buffer());
    EXPECT_EQ(prepared->_triangles->indexCount, 6);
    EXPECT_FLOAT_EQ(prepared->_triangles->verts[2].u, kBlueU);  // uv (1, 1) of the green column
    EXPECT_FLOAT_EQ(prepared->_triangles->verts[2].v, 0.25f);

    // Anything else has none, and neither has a copy made by script.
    EXPECT_EQ(spine::getAttachmentVertices(skin->getAttachment(4, "mark")), nullptr);
    // Copying the region does not carry its render data over, so code that draws attachments has
    // to cope with a null result. The copy belongs to the test.
    spine::Attachment* copy = region->copy();
    EXPECT_EQ(spine::getAttachmentVertices(copy), nullptr);
    delete copy;
}

TEST_F(HooksTest, FilesAreReadThroughTheFileService)
{
    const std::string dir = ::testing::TempDir() + "spine-files/";
    pellum2d::FileUtils* files = pellum2d::FileUtils::getInstance();
    files->createDirectory(dir);
    {
        std::ofstream out(dir + "tiny.txt", std::ios::binary);
        out << "bytes";
    }
    // The file service is one shared instance, so its search paths are saved here and restored
    // below to keep the temporary directory out of other tests.
    const std::vector<std::string> saved = files->getSearchPaths();
    files->addSearchPath(dir, true);
    int length = -1;
    char* bytes = spine::SpineExtension::readFile("tiny.txt", &length);
    ASSERT_NE(bytes, nullptr);
    // Built from the reported length, so the check does not depend on a terminating zero after the
    // five bytes.
    EXPECT_EQ(std::string(bytes, static_cast<size_t>(length)), "bytes");
    spine::SpineExtension::free(bytes, __FILE__, __LINE__);
    EXPECT_EQ(g_freed.count(bytes), 1u); // every freed block is reported

    // Starting from -1 shows that a failed read writes the length itself: the 0 below cannot be
    // left over from before.
    length = -1;
    EXPECT_EQ(spine::SpineExtension::readFile("missing.txt", &length), nullptr);
    EXPECT_EQ(length, 0);
    files->setSearchPaths(saved);
    std::remove((dir + "tiny.txt").c_str());
}

// Registering counts as the first user, so the retain below makes two. The first release leaves
// one, and the second removes the asset.
TEST_F(HooksTest, AnAssetLivesWhileItHasUsersAndTellsItsTexturesWhenItGoes)
{
    spine::SkeletonData* data = registerBox("a");
    SkeletonDataMgr* manager = SkeletonDataMgr::getInstance();
    std::vector<std::string> events;
    // The event text records whether the data's address had already been reported freed when the
    // callback ran, which turns the order of the two steps into something the test can compare.
    manager->setDestroyCallback([&events, data](int index) {
        events.push_back("texture " + std::to_string(index) + (g_freed.count(data) ? " after" : " before"));
    });
    EXPECT_TRUE(manager->hasSkeletonData("a"));
    EXPECT_EQ(manager->retainByUUID("a"), data);
    manager->releaseByUUID("a");
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(manager->hasSkeletonData("a"));
    manager->releaseByUUID("a");
    // The callback runs once per texture index, before the asset is deleted.
    EXPECT_EQ(events, (std::vector<std::string>{"texture 3 before", "texture 4 before"}));
    EXPECT_EQ(g_freed.count(data), 1u);
    EXPECT_FALSE(manager->hasSkeletonData("a"));

    // Unknown uuids: nothing happens.
    EXPECT_EQ(manager->retainByUUID("a"), nullptr);
    manager->releaseByUUID("a");
    EXPECT_EQ(events.size(), 2u);
}

// Registering under a uuid in use replaces the asset: the first is deleted after its two texture
// indices are reported, and later retains return the second.
TEST_F(HooksTest, RegisteringAUuidAgainReleasesTheFirstAsset)
{
    spine::SkeletonData* first = registerBox("a");
    int calls = 0;
    SkeletonDataMgr::getInstance()->setDestroyCallback([&calls](int) { ++calls; });
    spine::SkeletonData* second = registerBox("a");
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(g_freed.count(first), 1u);
    EXPECT_EQ(SkeletonDataMgr::getInstance()->retainByUUID("a"), second);
}

// Ending the manager deletes an asset that no renderer uses, even with a retain outstanding, but
// leaves one that a renderer still shows. From then on the renderer alone keeps that asset alive.
TEST_F(HooksTest, AssetsOfAnEndedManagerLiveUntilTheirRenderersLetGo)
{
    spine::SkeletonData* shown = registerBox("shown");
    spine::SkeletonData* unused = registerBox("unused");
    SkeletonDataMgr::getInstance()->retainByUUID("unused"); // a script's retain, never given back
    auto* renderer = new spine::SkeletonRenderer();
    // Makes the renderer a user of "shown", which is what sets it apart from "unused" when the
    // manager ends.
    renderer->initWithUUID("shown");
    g_freed.clear(); // what loading freed; the data may sit at one of those addresses
    int calls = 0;
    SkeletonDataMgr::getInstance()->setDestroyCallback([&calls](int) { ++calls; });

    SkeletonDataMgr::destroyInstance();
    EXPECT_EQ(g_freed.count(unused), 1u);
    EXPECT_EQ(g_freed.count(shown), 0u);
    EXPECT_NE(renderer->getSkeleton(), nullptr);
    // Asking for the instance again creates a new, empty manager, which knows nothing of the asset
    // the renderer still holds.
    EXPECT_FALSE(SkeletonDataMgr::getInstance()->hasSkeletonData("shown"));

    // Registered again in the new manager: the old renderer's release must not touch it.
    spine::SkeletonData* fresh = registerBox("shown");
    g_freed.clear(); // likewise
    // Two assets now share one uuid. The release must reach the old one by its own identity; a
    // lookup by uuid would find the fresh asset and take a user from it.
    renderer->release();
    EXPECT_EQ(g_freed.count(shown), 1u);
    EXPECT_EQ(g_freed.count(fresh), 0u);
    EXPECT_TRUE(SkeletonDataMgr::getInstance()->hasSkeletonData("shown"));
    // The callback was set on the ended manager, and neither its end nor the later release of its
    // asset runs it.
    EXPECT_EQ(calls, 0);
}

} // namespace
} // namespace spinetest
